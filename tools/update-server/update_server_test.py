#!/usr/bin/env python3
"""The update server on its own: listing by date, files, announcements, faults,
the proxy and the request log."""
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "data"))
import pack_db  # noqa: E402  (the same packer the build uses)

HEADER = os.path.join(HERE, "..", "..", "src", "db", "uBaseDB.h")


def pack(path, version, text="Run\tX\ta.exe\tone\r\n"):
    source = path + ".txt"
    with open(source, "w") as f:
        f.write(text)
    subprocess.run([sys.executable, pack_db.__file__, "--header", HEADER, "--version", version, source, path],
                   check=True)
    os.remove(source)


class Server:
    def __init__(self, root, *args):
        self.port_file = os.path.join(root, "port")
        self.log = os.path.join(root, "requests.log")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "update_server.py"), "--root", root,
                                         "--port", "0", "--port-file", self.port_file, "--log", self.log,
                                         "--quiet", "--idle-exit", "60", *args])
        for _ in range(100):
            if os.path.exists(self.port_file):
                break
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.url = f"http://127.0.0.1:{int(f.read())}/"

    def get(self, path, proxy=None):
        handlers = [urllib.request.ProxyHandler({"http": proxy} if proxy else {})]
        opener = urllib.request.build_opener(*handlers)
        try:
            with opener.open(self.url + path, timeout=10) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class UpdateServer(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        os.mkdir(os.path.join(self.root, "updates"))
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.tmp.cleanup()

    def start(self, *args):
        server = Server(self.root, *args)
        self.servers.append(server)
        return server

    def test_lists_files_newer_than_the_date_sent_for_their_database(self):
        updates = os.path.join(self.root, "updates")
        pack(os.path.join(updates, "a.db1"), "46100")    # 2026-03-19
        pack(os.path.join(updates, "b.db2"), "46100,5")  # the comma form
        pack(os.path.join(updates, "c.db4"), "46000")    # 2025-12-09
        with open(os.path.join(updates, "junk.db3"), "wb") as f:
            f.write(b"not a container")
        server = self.start()
        cases = [
            ("data1=2026-03-18&data2=2026-03-18&data3=2026-01-01&data5=2026-01-01&data4=2025-12-09",
             b"a.db1\r\nb.db2\r\n"),
            ("data1=2026-03-19&data2=2026-03-19&data3=2026-01-01&data5=2026-01-01&data4=2025-12-08", b"c.db4\r\n"),
            ("data1=2026-03-19&data2=2026-03-19&data4=2025-12-09", b""),
            ("data1=garbage&data2=2026-03-19&data4=2025-12-09", b"a.db1\r\n"),
        ]
        for query, expected in cases:
            self.assertEqual(server.get("updates.php?" + query), (200, expected), query)

    def test_serves_plain_names_only_under_updates(self):
        with open(os.path.join(self.root, "secret.txt"), "w") as f:
            f.write("outside")
        pack(os.path.join(self.root, "updates", "a.db1"), "46100")
        server = self.start()
        self.assertEqual(server.get("updates/a.db1")[0], 200)
        for path in ("updates/../secret.txt", "updates/%2e%2e/secret.txt", "secret.txt", "updates/missing.db1"):
            self.assertEqual(server.get(path)[0], 404, path)

    def test_signs_what_it_serves_with_the_key_it_is_given(self):
        updates = os.path.join(self.root, "updates")
        pack(os.path.join(updates, "a.db1"), "46100")
        pack(os.path.join(updates, "b.db2"), "46100")
        with open(os.path.join(updates, "b.db2.sig"), "wb") as f:
            f.write(b"a signature on disk")
        key = os.path.join(self.root, "key.pem")
        public = os.path.join(self.root, "key.pub.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072", "-out", key],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", public], check=True)
        unsigned = self.start()
        self.assertEqual(unsigned.get("updates/a.db1.sig")[0], 404)  # no key: unsigned
        unsigned.stop()
        self.servers.remove(unsigned)
        os.remove(unsigned.port_file)  # the next server's own port
        server = self.start("--sign-key", key)
        status, signature = server.get("updates/a.db1.sig")
        self.assertEqual((status, len(signature)), (200, 384))
        with open(os.path.join(self.root, "a.sig"), "wb") as f:
            f.write(signature)
        # What any maintainer checks with openssl alone.
        check = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature",
                                os.path.join(self.root, "a.sig"), os.path.join(updates, "a.db1")], capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(server.get("updates/b.db2.sig"), (200, b"a signature on disk"))
        for path in ("updates/missing.db1.sig", "updates/secret.txt.sig"):
            self.assertEqual(server.get(path)[0], 404, path)

    def test_announces_a_newer_version_only(self):
        server = self.start("--new-version", "1501", "--release-date", "2026-07-15",
                            "--download-url", "http://e.org/nb.exe")
        self.assertEqual(server.get("check_ver.php?product=nettlebane&ver=1401"),
                         (200, b"1501\r\n2026-07-15\r\n\r\nhttp://e.org/nb.exe\r\n\r\n"))
        self.assertEqual(server.get("check_ver.php?product=nettlebane&ver=1501")[1].count(b"\n"), 1)

    def test_faults_on_demand(self):
        pack(os.path.join(self.root, "updates", "a.db1"), "46100")
        server = self.start("--fault", "updates/a.db1=404x1", "--fault", "updates.php=500")
        self.assertEqual(server.get("updates/a.db1")[0], 404)
        self.assertEqual(server.get("updates/a.db1")[0], 200)  # counted faults run out
        self.assertEqual(server.get("updates.php")[0], 500)

    def test_a_status_with_its_own_reason_phrase_and_a_body_cut_short(self):
        import http.client
        pack(os.path.join(self.root, "updates", "a.db1"), "46100")
        with open(os.path.join(self.root, "updates", "a.db1"), "rb") as f:
            whole = f.read()
        server = self.start("--fault", "updates.php=404:Gone Fishing", "--fault", "updates/a.db1=cut:10")
        port = int(server.url.rsplit(":", 1)[1].strip("/"))
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("GET", "/updates.php")
        reply = connection.getresponse()
        self.assertEqual((reply.status, reply.reason), (404, "Gone Fishing"))
        connection.close()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("GET", "/updates/a.db1")
        reply = connection.getresponse()
        self.assertEqual(int(reply.getheader("Content-Length")), len(whole))
        with self.assertRaises(http.client.IncompleteRead) as cut:
            reply.read()
        self.assertEqual(cut.exception.partial, whole[:10])
        connection.close()

    def test_records_requests_and_acts_as_a_proxy(self):
        origin = self.start()
        proxy_root = os.path.join(self.root, "proxy")
        os.mkdir(proxy_root)
        proxy = Server(proxy_root, "--proxy-auth", "u:p")
        self.servers.append(proxy)
        status, _ = origin.get("check_ver.php?ver=1", proxy=proxy.url)
        self.assertEqual(status, 407)
        status, body = origin.get("check_ver.php?ver=1", proxy=proxy.url.replace("http://", "http://u:p@"))
        self.assertEqual((status, body), (200, b"no newer version\r\n"))
        with open(proxy.log, "rb") as f:
            log = f.read()
        self.assertIn(b"GET " + origin.url.encode() + b"check_ver.php?ver=1 HTTP/1.1\r\n", log)
        self.assertIn(b"Proxy-Authorization: Basic dTpw\r\n", log)


if __name__ == "__main__":
    unittest.main()
