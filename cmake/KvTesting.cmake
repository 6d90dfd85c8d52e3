# kv_add_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest. Every test runs
# through scripts/private-net, so even a plain `ctest` cannot reach a real
# network; the Windows build runs its programs under Wine as well.
