#pragma once
#include <string>

// The proxy server that update traffic goes through. The HTTP client reads these
// at every request and the settings write them, so the client always sees the
// current values. Texts are held as the settings store them; empty means unset.
struct THttpProxy {
  std::string Addr;
  std::string Port;  // kept as text, exactly as entered and stored
  std::string UserName;
  std::string Password;
};

// The one proxy record of the process, shared by the settings and the HTTP client.
THttpProxy& HttpProxy();
