// The platform backend of the program, alone in its object file: a test build of the program
// that defines make_platform_backend itself (with a backend derived from the GTK one) links this
// library unchanged, and the linker never takes this copy.

#include "gtk_backend.hpp"

namespace shell {

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace shell
