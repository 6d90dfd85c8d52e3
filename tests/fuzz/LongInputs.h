#pragma once
// libFuzzer tries inputs of at most 4 KB unless told otherwise, and a reply that hurts may be far
// longer (a document nested a hundred thousand levels deep is 200 KB). A target that includes this
// header (from its one source file: it defines the target's initialisation) tries inputs up to
// 1 MiB, unless its command line names -max_len itself.

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace kvfuzz {

inline constexpr std::size_t kLongInputBytes = 1u << 20;

}  // namespace kvfuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) {
      return 0;
    }
  }
  // libFuzzer reads the arguments after this returns and hands them on to the processes it forks.
  static std::string flag;
  static std::vector<char*> arguments;
  flag = "-max_len=" + std::to_string(kvfuzz::kLongInputBytes);
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, flag.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  return 0;
}
