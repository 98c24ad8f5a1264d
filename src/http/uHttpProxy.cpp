/*
 * Function-local static: built on the first call, one record for the process.
 */
#include "http/uHttpProxy.h"

THttpProxy& HttpProxy() {
  static THttpProxy proxy;
  return proxy;
}
