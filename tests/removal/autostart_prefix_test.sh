#!/usr/bin/env bash
# Every autostart place end to end: listed, removed and restored, in a
# throw-away Wine prefix of its own (other tests' keys and processes stay out of it):
#   1. scripts/autostart-prefix.sh plants a threat in every place, in each
#      registry view with a key of its own and in two users' hives, beside
#      ordinary entries;
#   2. every key it wrote is exported (reg export, per view) and the files
#      listed with their hashes;
#   3. nbscan --json lists each planted item with its place, file, status,
#      view, user, key, class and disabled text (the table of cases below);
#   4. nbscan --remove-threats; a new scan lists no startup, helper object or
#      ActiveX threat, and every ordinary item as before;
#   5. the keys exported again equal the first export with exactly each
#      threat's removal applied: its value or key gone, a list value without
#      the threat's entry and every other byte kept (Userinit back to
#      "C:\windows\system32\userinit.exe,", AppInit_DLLs with the unknown
#      library, the debugger's key with GlobalFlag);
#   6. every quarantine entry is restored, newest first (an entry of a list
#      value holds the value as it was before its own removal);
#   7. the keys exported once more equal the first export byte for byte, the
#      files their first hashes, and a scan lists what the first one did.
# The databases are packed from the source tree's record texts for this run,
# so that the records of the planted files are those of the sources.
#   tests/removal/autostart_prefix_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?source folder}; build=${2:?win64 build folder}
. "$src/scripts/wine-paths.sh"
work=$(mktemp -d "$build/autostart-prefix-test.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "${NB_KEEP_TEST_PREFIX:-}" ] || rm -rf "$work"  # kept for a look when asked
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A check whose failure leaves the later steps meaningful is counted, and the
# test goes on: one run then shows every place that misbehaves.
failed=0
problem() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
nbscan() {
  "$WINE64" "$(winpath "$build/src/nbscan.exe")" --no-wait --quarantine-dir 'C:\NbQuarantine' "$@" </dev/null
}
scan_json() {  # output file
  local status=0
  nbscan --db-dir "$(winpath "$work/db")" --json >"$1" 2>"$1.err" || status=$?
  [ $status -le 1 ] || fail "nbscan --json exited $status: $(cat "$1.err")"
}

# The cases, the export list and the comparisons, in one place.
cat >"$work/check.py" <<'EOF'
import collections, copy, json, os, sys

CV = r"Software\Microsoft\Windows\CurrentVersion"
NT = r"Software\Microsoft\Windows NT\CurrentVersion"
MENUS = r"Software\Classes\*\shellex\ContextMenuHandlers"
SERVICES = r"System\CurrentControlSet\Services"
CLASS = "{4E424155-544F-4E42-A000-0000000000%s}"


def sub(key, name):
    return key + "\\" + name


# Where a case's key lies: export tag (the view reg.exe is told), root, JSON view, JSON user.
ROOTS = {
    "M64": ("64", "HKEY_LOCAL_MACHINE", "64-bit", ""),
    "M32": ("32", "HKEY_LOCAL_MACHINE", "32-bit", ""),
    "M": ("", "HKEY_LOCAL_MACHINE", "", ""),  # a key both views share
    "CU": ("", "HKEY_CURRENT_USER", "", ""),
    "DU": ("", r"HKEY_USERS\.DEFAULT", "", ".default"),
}
EVERY_HIVE = ("M64", "M32", "CU", "DU")
VIEWS = ("M64", "M32")

# What the removal does to the registry: ("value", name) deletes the value of
# the item's key, ("key",) deletes the item's key, ("list", name, text) leaves
# the list value as text (None: deleted); None leaves everything.
def case(place, roots, key, file, status, effect, name=None, kind="Startup", class_id=None, disabled=""):
    return [dict(place=place, root=r, key=key, file=file, status=status, effect=effect, name=name, kind=kind,
                 class_id=class_id, disabled=disabled) for r in roots]

CASES = sum([
    # Threats.
    case("Run", EVERY_HIVE, CV + r"\Run", r"c:\nbauto\nbautorun.exe", "Threat", ("value", "NbAuto Run")),
    case("RunOnce", EVERY_HIVE, CV + r"\RunOnce", r"c:\nbauto\nbrunonce.exe", "Threat", ("value", "NbAuto RunOnce")),
    case("RunOnceEx", EVERY_HIVE, CV + r"\RunOnceEx\NbAuto0001", r"c:\nbauto\nbrunonceex.exe", "Threat",
         ("value", "1")),
    case("RunOnceEx", ["M64"], CV + r"\RunOnceEx\NbAuto0001", r"c:\nbauto\nbrunonceex.dll", "Threat",
         ("value", "2")),
    case("RunOnceEx", ["M64"], CV + r"\RunOnceEx\NbAuto0001\Depend", r"c:\nbauto\nbrunonceex.exe", "Threat",
         ("value", "1")),
    case("RunServices", EVERY_HIVE, CV + r"\RunServices", r"c:\nbauto\nbrunsvc.exe", "Threat",
         ("value", "NbAuto RunServices")),
    case("RunServicesOnce", EVERY_HIVE, CV + r"\RunServicesOnce", r"c:\nbauto\nbrunsvconce.exe", "Threat",
         ("value", "NbAuto RunServicesOnce")),
    case(r"Policies\Explorer\Run", ["M", "CU", "DU"], CV + r"\Policies\Explorer\Run", r"c:\nbauto\nbpolicyrun.exe",
         "Threat", ("value", "NbAuto Policy")),
    case(r"Winlogon\Shell", VIEWS, NT + r"\Winlogon", r"c:\nbauto\nbshell.exe", "Threat",
         ("list", "Shell", "explorer.exe")),
    case(r"Winlogon\Shell", ["CU", "DU"], NT + r"\Winlogon", r"c:\nbauto\nbshell.exe", "Threat",
         ("list", "Shell", None)),
    # Two entries of one list value: restored in the wrong order, the value would stay half removed.
    case(r"Winlogon\Shell", ["CU"], NT + r"\Winlogon", r"c:\nbauto\nbusershell.exe", "Threat",
         ("list", "Shell", None)),
    case(r"Winlogon\Userinit", VIEWS, NT + r"\Winlogon", r"c:\nbauto\nbuserinit.exe", "Threat",
         ("list", "Userinit", "C:\\windows\\system32\\userinit.exe,")),
    case(r"Winlogon\Taskman", VIEWS, NT + r"\Winlogon", r"c:\nbauto\nbtaskman.exe", "Threat",
         ("list", "Taskman", "")),
    case(r"Winlogon\AppSetup", VIEWS, NT + r"\Winlogon", r"c:\nbauto\nbappsetup.exe", "Threat",
         ("list", "AppSetup", "")),
    case(r"Winlogon\Notify", VIEWS, NT + r"\Winlogon\Notify\NbAutoNotify", r"c:\nbauto\nbnotify.dll", "Threat",
         ("key",), name="NbAutoNotify"),
    case("Image File Execution Options", ["M"], NT + r"\Image File Execution Options\nbvictim.exe",
         r"c:\nbauto\nbdebugger.exe", "Threat", ("value", "Debugger"),
         name=r"nbvictim.exe is started through C:\NbAuto\nbdebugger.exe"),
    case("SilentProcessExit", VIEWS, NT + r"\SilentProcessExit\nbvictim.exe", r"c:\nbauto\nbmonitor.exe", "Threat",
         ("value", "MonitorProcess"), name=r"nbvictim.exe is started through C:\NbAuto\nbmonitor.exe"),
    case("AppInit_DLLs", ["M64"], NT + r"\Windows", r"c:\nbauto\nbappinit.dll", "Threat",
         ("list", "AppInit_DLLs", r"C:\NbAuto\nbplain.dll")),
    case("AppInit_DLLs", ["M32"], NT + r"\Windows", r"c:\nbauto\nbappinit.dll", "Threat",
         ("list", "AppInit_DLLs", r"C:\NbAuto\nbplain.dll"), disabled="not loaded: LoadAppInit_DLLs is 0"),
    case("AppCertDlls", ["M"], r"System\CurrentControlSet\Control\Session Manager\AppCertDlls",
         r"c:\nbauto\nbappcert.dll", "Threat", ("value", "NbAuto Cert")),
    case("Active Setup", VIEWS, sub(r"Software\Microsoft\Active Setup\Installed Components", CLASS % "A1"),
         r"c:\nbauto\nbactivesetup.exe", "Threat", ("value", "StubPath"), name="NbAuto Component"),
    case("ShellServiceObjectDelayLoad", EVERY_HIVE, CV + r"\ShellServiceObjectDelayLoad", r"c:\nbauto\nbdelayload.dll",
         "Threat", ("value", "NbAuto Delay Load"), class_id=CLASS % "01"),
    case("ShellServiceObjectDelayLoad", ["M64"], CV + r"\Explorer\ShellServiceObjectDelayLoad",
         r"c:\nbauto\nbdelayload.dll", "Threat", ("value", "NbAuto Explorer Delay Load"), class_id=CLASS % "01"),
    case("ShellExecuteHooks", EVERY_HIVE, CV + r"\Explorer\ShellExecuteHooks", r"c:\nbauto\nbexechook.dll", "Threat",
         ("value", CLASS % "02"), class_id=CLASS % "02"),
    case("SharedTaskScheduler", EVERY_HIVE, CV + r"\Explorer\SharedTaskScheduler", r"c:\nbauto\nbtasksched.dll",
         "Threat", ("value", CLASS % "03"), class_id=CLASS % "03"),
    case("ShellIconOverlayIdentifiers", EVERY_HIVE, CV + r"\Explorer\ShellIconOverlayIdentifiers\NbAutoOverlay",
         r"c:\nbauto\nboverlay.dll", "Threat", ("key",), class_id=CLASS % "04"),
    case("ContextMenuHandlers", EVERY_HIVE, MENUS + r"\NbAutoMenu", r"c:\nbauto\nbcontextmenu.dll", "Threat",
         ("key",), class_id=CLASS % "05"),
    case("ContextMenuHandlers", ["M64"], sub(r"Software\Classes\Directory\shellex\ContextMenuHandlers", CLASS % "05"),
         r"c:\nbauto\nbcontextmenu.dll", "Threat", ("key",), class_id=CLASS % "05"),
    case("ContextMenuHandlers", ["CU"], r"Software\Classes\Folder\shellex\ContextMenuHandlers\NbAutoMenu",
         r"c:\nbauto\nbcontextmenu.dll", "Threat", ("key",), class_id=CLASS % "05"),
    case("FailureCommand", ["M"], SERVICES + r"\NbAutoFailSvc", r"c:\nbauto\nbfailure.exe", "Threat",
         ("value", "FailureCommand"), name="NbAutoFailSvc"),
    # A service stays: a threat removal never removes one.
    case("Services", ["M"], None, r"c:\nbauto\nbsvcdll.dll", "Threat", None, name="NbAutoHostSvc", kind="Service"),
    # Ordinary items, listed and left alone.
    case("Run", ["CU"], CV + r"\Run", r"c:\nbauto\nbpaused.exe", "Unknown", None, name="NbAuto Paused",
         disabled="disabled by the user"),
    case("Run", ["CU"], CV + r"\Run", r"c:\nbauto\nbkept.exe", "Unknown", None, name="NbAuto Kept"),
    case("RunServices", ["M64"], CV + r"\RunServices", r"c:\nbauto\nbhelper.exe", "Secure", None,
         name="NbAuto Helper"),
    case(r"Winlogon\Shell", VIEWS, NT + r"\Winlogon", "explorer.exe", "Secure", None),
    case(r"Winlogon\Userinit", VIEWS, NT + r"\Winlogon", r"c:\windows\system32\userinit.exe", "Secure", None),
    case("AppInit_DLLs", ["M64"], NT + r"\Windows", r"c:\nbauto\nbplain.dll", "Unknown", None),
    case("AppInit_DLLs", ["M32"], NT + r"\Windows", r"c:\nbauto\nbplain.dll", "Unknown", None,
         disabled="not loaded: LoadAppInit_DLLs is 0"),
], [])

# Keys planted beside the places' keys, exported too: the classes the places
# name, the Run values' marks, the hosted service's key.
EXTRA_KEYS = [(r, sub(r"Software\Classes\CLSID", CLASS % n)) for r in VIEWS for n in ("01", "02", "03", "04", "05")] + [
    ("CU", CV + r"\Explorer\StartupApproved\Run"),
    ("M", SERVICES + r"\NbAutoHostSvc"),
]
REMOVED_KINDS = ("Startup", "BHO", "ActiveX")


def full_key(root, key):
    return ROOTS[root][1] + "\\" + key


def case_text(c):
    return "%s %s %s (%s)" % (c["kind"], c["place"], c["file"], c["root"])


# Each key to export once, as (tag, key): a case's key, or its parent when the
# removal deletes the key; none inside another one of the same view.
def export_keys():
    wanted = []
    for c in CASES:
        if c["key"] is None:
            continue
        key = c["key"].rsplit("\\", 1)[0] if c["effect"] == ("key",) else c["key"]
        wanted.append((c["root"], key))
    wanted += EXTRA_KEYS
    result = []
    for root, key in wanted:
        tag, path = ROOTS[root][0], full_key(root, key)
        if (tag, path) not in result:
            result.append((tag, path))

    def inside(a, b):
        return a[0] == b[0] and a[1].upper().startswith(b[1].upper() + "\\")

    return [k for k in result if not any(inside(k, other) for other in result)]


def matches(row, c):
    _, _, view, user = ROOTS[c["root"]]
    if row["kind"] != c["kind"] or row["place"] != c["place"] or row["view"] != view:
        return False
    if row["user"].lower() != user:
        return False
    if c["key"] is not None and row["key"].lower() != full_key(c["root"], c["key"]).lower():
        return False
    file = row["file"].lower()
    return file == c["file"] if "\\" in c["file"] else file.rsplit("\\", 1)[-1] == c["file"]


def check_case(rows, c):
    found = [r for r in rows if matches(r, c)]
    if len(found) != 1:
        _, _, view, user = ROOTS[c["root"]]
        near = [r for r in rows if r["place"] == c["place"] and r["view"] == view and r["user"].lower() == user]
        return ["%s: %d rows instead of one; the place's rows of that view and user: %s" %
                (case_text(c), len(found), json.dumps(near))]
    row, problems = found[0], []
    for field, want in (("status", c["status"]), ("name", c["name"]), ("classId", c["class_id"]),
                        ("disabled", c["disabled"])):
        if want is not None and row[field] != want:
            problems.append("%s: %s is %r, not %r: %s" % (case_text(c), field, row[field], want, json.dumps(row)))
    return problems


def load_rows(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def listed(path):
    rows = load_rows(path)
    return sum((check_case(rows, c) for c in CASES), [])


def after_removal(path):
    rows = load_rows(path)
    problems = ["a threat is left: %s" % json.dumps(r) for r in rows
                if r["status"] == "Threat" and r["kind"] in REMOVED_KINDS]
    return problems + sum((check_case(rows, c) for c in CASES if c["effect"] is None), [])


# A reg export: UTF-16 text; a key line, then one value a line (binary data
# continues on the next lines after ",\"). Returns {key: {name: data}} with
# the data as written.
def read_export(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-16").split("\r\n")
    keys, current, i = {}, None, 0
    while i < len(lines):
        line = lines[i]
        while line.endswith(",\\") and i + 1 < len(lines):
            i += 1
            line = line[:-1] + lines[i].lstrip()
        i += 1
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif line.startswith("@="):
            current[""] = line[2:]
        elif line.startswith('"'):
            name, at = "", 1
            while line[at] != '"':
                if line[at] == "\\":
                    at += 1
                name += line[at]
                at += 1
            current[name] = line[at + 2:]
    return keys


# Every export of a round: {(tag, KEY): values} with the key in upper case
# (names as reg.exe was given them or as the registry keeps them), and each
# key's name as written.
def read_exports(folder, keys):
    model, names = {}, {}
    for index, (tag, _) in enumerate(keys):
        for key, values in read_export(os.path.join(folder, "%d.reg" % index)).items():
            model[(tag, key.upper())] = values
            names[(tag, key.upper())] = key
    return model, names


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def value_name(values, name):  # the name as stored (names are compared without regard to case)
    return next((n for n in values if n.lower() == name.lower()), None)


# What the first export becomes when each threat's removal does exactly what it should.
def expected_after(before):
    model = copy.deepcopy(before)
    for c in CASES:
        if c["effect"] is None:
            continue
        tag = ROOTS[c["root"]][0]
        key = full_key(c["root"], c["key"]).upper()
        if c["effect"] == ("key",):
            for k in [k for k in model if k[0] == tag and (k[1] == key or k[1].startswith(key + "\\"))]:
                del model[k]
            continue
        values = model.get((tag, key), {})
        name = value_name(values, c["effect"][1])
        if name is None:
            continue  # taken out by another case of the same list, or never there (which the comparison shows)
        if c["effect"][0] == "value" or c["effect"][2] is None:
            del values[name]
        else:
            values[name] = quoted(c["effect"][2])
    return model


def registry(before_dir, after_dir):
    keys = export_keys()
    before, names = read_exports(before_dir, keys)
    got, after_names = read_exports(after_dir, keys)
    want = expected_after(before)
    problems = []
    for k in sorted(set(want) | set(got)):
        where = "%s%s" % (names.get(k) or after_names[k], " (%s-bit)" % k[0] if k[0] else "")
        if k not in got:
            problems.append("%s is gone" % where)
        elif k not in want:
            problems.append("%s is still there: %s" % (where, got[k]))
        else:
            for name in sorted(set(want[k]) | set(got[k])):
                a, b = want[k].get(name), got[k].get(name)
                if a != b:
                    problems.append("%s, value %r: %s, expected %s" % (where, name, b or "(none)", a or "(none)"))
    return problems


def same(first, second):
    a, b = (collections.Counter(json.dumps(r) for r in load_rows(p)) for p in (first, second))
    return ["only in the first: " + r for r in a - b] + ["only in the second: " + r for r in b - a]


def main():
    what = sys.argv[1]
    if what == "keys":
        for tag, key in export_keys():
            print("%s|%s" % (tag, key))  # not a tab: read would drop the empty tag of a shared key
        return 0
    if what == "threats":
        print(sum(1 for r in load_rows(sys.argv[2]) if r["status"] == "Threat" and r["kind"] in REMOVED_KINDS))
        return 0
    problems = {"listed": listed, "after-removal": after_removal, "registry": registry, "same": same}[what](
        *sys.argv[2:])
    for p in problems:
        print(p)
    return 1 if problems else 0


sys.exit(main())
EOF
check() { python3 "$work/check.py" "$@"; }

"$src/scripts/wine-prefix.sh" test "$WINEPREFIX" >/dev/null
"$src/scripts/autostart-prefix.sh" "$build" >/dev/null
mkdir -p "$work/db"
for db in startup:1 bho:2 activex:3 services:4 iebuttons:5; do
  python3 "$src/data/pack_db.py" --header "$src/src/db/uBaseDB.h" --version 46023 \
    "$src/data/${db%:*}.txt" "$work/db/dbase.nb${db#*:}"
done

check keys >"$work/keys.txt"
# One Wine start per export round: reg.exe runs once per key from a batch,
# and a key it cannot export is named. reg.exe has been seen to fail once
# right after the prefix was made (while Wine still starts its own services):
# a second round a moment later before the test gives up.
export_keys() {  # folder
  mkdir -p "$1"
  local i=0 tag key
  {
    printf '@echo off\r\n'
    while IFS='|' read -r tag key; do
      printf 'reg export "%s" "%s" /y%s >nul\r\nif errorlevel 1 echo not exported: %s\r\n' \
        "$key" "$(winpath "$1/$i.reg")" "${tag:+ /reg:$tag}" "$key"
      i=$((i + 1))
    done <"$work/keys.txt"
  } >"$1.bat"
  local out
  for _ in 1 2; do
    out=$("$WINE64" cmd /c "$(winpath "$1.bat")" </dev/null 2>&1 | tr -d '\r') || true
    grep -q 'not exported' <<<"$out" || return 0
    sleep 2
  done
  fail "reg export: $out"
}
list_files() { (cd "$WINEPREFIX/drive_c/NbAuto" && sha256sum -- *); }

export_keys "$work/before"
list_files >"$work/before.files"

scan_json "$work/scan-before.json"
check listed "$work/scan-before.json" || problem "the first scan does not list the planted items as above"
threats=$(check threats "$work/scan-before.json")

status=0
nbscan --db-dir "$(winpath "$work/db")" --remove-threats >"$work/removed.txt" 2>"$work/removed.err" || status=$?
[ $status -eq 1 ] || problem "nbscan --remove-threats exited $status (1: threats found, every removal done):
$(grep -F "$(printf '\t')" "$work/removed.txt"; cat "$work/removed.err")"

scan_json "$work/scan-after.json"
check after-removal "$work/scan-after.json" || problem "the scan after the removal is not as above"
export_keys "$work/after-removal"
check registry "$work/before" "$work/after-removal" || problem "the removal changed the keys otherwise than above"

# Ids begin with the time of the removal and end with a number counting up
# within the second: newest first is the reverse of that order.
nbscan --quarantine-list | tr -d '\r' | cut -f1 | sort -t- -k1,1r -k2,2r -k3,3nr >"$work/entries.txt"
[ "$(wc -l <"$work/entries.txt")" -eq "$threats" ] ||
  problem "$(wc -l <"$work/entries.txt") quarantine entries for $threats threats: $(cat "$work/entries.txt")"
# One Wine start for all the restores, each failure named.
{
  printf '@echo off\r\n'
  while read -r id; do
    printf '"%s" --quarantine-dir C:\\NbQuarantine --restore %s >nul\r\n' "$(winpath "$build/src/nbscan.exe")" "$id"
    printf 'if errorlevel 1 echo not restored: %s\r\n' "$id"
  done <"$work/entries.txt"
} >"$work/restore.bat"
out=$("$WINE64" cmd /c "$(winpath "$work/restore.bat")" </dev/null 2>&1 | tr -d '\r') || true
! grep -q 'not restored' <<<"$out" || problem "nbscan --restore: $out"

export_keys "$work/restored"
i=0
while IFS='|' read -r tag key; do
  cmp -s "$work/before/$i.reg" "$work/restored/$i.reg" || {
    diff <(iconv -f UTF-16LE -t UTF-8 "$work/before/$i.reg") \
         <(iconv -f UTF-16LE -t UTF-8 "$work/restored/$i.reg") >&2 || true
    problem "$key${tag:+ ($tag-bit)} is not back byte for byte"
  }
  i=$((i + 1))
done <"$work/keys.txt"
list_files >"$work/restored.files"
cmp -s "$work/before.files" "$work/restored.files" ||
  problem "the files are not back: $(diff "$work/before.files" "$work/restored.files")"
scan_json "$work/scan-restored.json"
check same "$work/scan-before.json" "$work/scan-restored.json" || problem "the restored prefix scans differently"

[ $failed -eq 0 ] || fail "$failed of the checks above failed"
echo "PASS: every autostart place listed in each view and hive, its threats removed and the rest kept," \
  "every quarantine entry restored byte for byte"
