# Compiles every PEM file of this folder into the client, in file-name order, as the trusted
# roots of bridges. To trust another root, drop its PEM file here and build again.

function(kv_embed_bridge_certificates target)
  file(GLOB pem_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*.pem")
  list(SORT pem_files)
  set(entries "")
  foreach(pem ${pem_files})
    file(READ "${pem}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(NOT text MATCHES "\n$")
      string(APPEND text "\n")
    endif()
    string(APPEND entries "      R\"KVPEM(${text})KVPEM\",\n")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/BridgeRootCertificates.cpp")
  file(WRITE "${out}.tmp"
"// Generated from the PEM files of client/certificates.
#include \"client/connect/BridgeRootCertificates.h\"

namespace huestream {

const std::vector<std::string>& BridgeRootCertificates() {
  static const std::vector<std::string> roots = {
${entries}  };
  return roots;
}

}  // namespace huestream
")
  file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
  target_sources(${target} PRIVATE "${out}")
endfunction()
