// The platform backend of the program, alone in its object file, so that a test build can link
// this library with a stand-in web view (make_web_host_factory) in place of WebView2.

#include "win_backend.hpp"

namespace shell {

std::unique_ptr<Backend> make_platform_backend() {
  return std::make_unique<win::WinBackend>(win::make_web_host_factory());
}

}  // namespace shell
