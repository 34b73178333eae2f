// Compiles the shared precompiled header once for all targets that reuse it.
