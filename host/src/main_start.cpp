/*
 * Puts the host's command handler and setup step into a builder, makes the application record on a
 * separate thread and runs the application with it; each start-up failure goes to shell::stop.
 */
#include "main_start.hpp"

#include <string>

#include "commands.hpp"
#include "context.hpp"
#include "setup.hpp"
#include "shell/app.hpp"
#include "shell/stop.hpp"
#include "shell/thread.hpp"

namespace mirelo {

int start(ContextFactory make_context) {
  shell::Builder builder;
  builder.invoke_handler(&handle_command);
  builder.setup(&setup);

  shell::ThreadBuilder configuration;
  configuration.name("create-context").stack_size(8 * 1024 * 1024);
  auto thread =
      configuration.spawn([make_context, files = page_files()] { return make_context(files); });
  if (!thread) shell::stop("unable to create thread with 8MiB stack: " + thread.error().message);

  // join gives back the factory's result; a failed record stops with the fixed kContextFailure
  // line, not with the error's own text.
  shell::Result<shell::Context> context = std::move(*thread).join();
  if (!context) shell::stop(kContextFailure);

  shell::Result<void> ran = shell::run_application(builder, std::move(*context));
  if (!ran) shell::stop("mirelo: " + ran.error().message);
  return 0;
}

}  // namespace mirelo
