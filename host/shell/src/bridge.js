// Placeholder: the shell page script that defines `shellBridge` is written by the shell's runtime.
