# The one pool of worker threads: the writes' files in flight and folder flushes, and the command
# layer's tasks.
find_package(Threads REQUIRED)
vandrelico_core_module(hilos LINK Threads::Threads)
