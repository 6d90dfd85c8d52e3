# Finds the third-party libraries and exposes each as one imported target:
#   kv::mbedtls  mbedTLS 3.6 (ssl, x509, crypto), built from source by scripts/deps
#   kv::curl     libcurl on mbedTLS, static, HTTP only, built from source by scripts/deps
#   kv::json     nlohmann/json (header only)
#   kv::boost    Boost headers (Asio, uuid)
#   kv::mdnsd    libmdnsd core (1035.c, mdnsd.c) with its one needed patch
#   kv::gtest    GoogleTest with gmock
# The dependency prefix is filled by scripts/deps; nothing here downloads.

set(KV_DEPS_PREFIX "" CACHE PATH "Folder that scripts/deps filled for this target")
if(NOT KV_DEPS_PREFIX)
  if(WIN32)
    set(KV_DEPS_PREFIX ${CMAKE_SOURCE_DIR}/build/deps/windows)
  else()
    set(KV_DEPS_PREFIX ${CMAKE_SOURCE_DIR}/build/deps/linux)
  endif()
endif()
list(PREPEND CMAKE_PREFIX_PATH ${KV_DEPS_PREFIX})
