#include "tests/common/CraftedConfiguration.h"

#include <initializer_list>
#include <string_view>

namespace crafted {

namespace {

std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece.data(), piece.size());
  return text;
}

}  // namespace

std::string CraftedConfiguration() {
  std::string text;
  text.reserve(kConfigBytes);
  auto number = [](int value) { return std::to_string(value); };
  auto position = [&number](int light) {
    return "[0." + number(light % 10) + ",-0." + number(light % 7) + ",0." + number(light % 3) + "]";
  };
  text += R"({"lights":{)";
  for (int light = 1; light <= kConfigLights; ++light) {
    if (light > 1) text += ',';
    text += Concat({"\"", number(light), R"(":{"name":"Light )", number(light),
                    R"(","modelid":"LCT015","state":{"on":)", light % 5 == 0 ? "false" : "true", R"(,"bri":)",
                    number(light % 254 + 1), R"(,"reachable":)", light % 11 == 0 ? "false" : "true", "}}"});
  }
  text += R"(},"groups":{)";
  for (int group = 1; group <= kConfigGroups; ++group) {
    if (group > 1) text += ',';
    text += Concat({"\"", number(group), R"(":{"name":"Area )", number(group),
                    R"(","type":"Entertainment","class":"TV","locations":{)"});
    const int members = group == 1 ? kConfigLights : kMembersOfSmallGroups;
    for (int member = 0; member < members; ++member) {
      const int light = group == 1 ? member + 1 : (group * 97 + member * 1009) % kConfigLights + 1;
      if (member > 0) text += ',';
      text += Concat({"\"", number(light), "\":", position(light)});
    }
    text +=
        Concat({R"(},"stream":{"active":true,"owner":"user)", number(group % 100), R"(","proxymode":"auto",)",
                R"("proxynode":"/lights/)", number(group * 31 % kConfigLights + 1), R"("},"state":{"any_on":true}})"});
  }
  text += R"(},"scenes":{)";
  for (int scene = 0; scene < kConfigScenes; ++scene) {
    if (scene > 0) text += ',';
    text += Concat({"\"scene", number(scene), R"(":{"name":"Scene )", number(scene), R"(","recycle":)",
                    scene % 4 == 0 ? "true" : "false", R"(,"appdata":{"version":1,"data":"abc_r)",
                    number(scene % kConfigGroups + 1), R"(_d)", number(scene % 9), "\"}}"});
  }
  text += R"(},"config":{"whitelist":{)";
  for (int user = 0; user < 100; ++user) {
    if (user > 0) text += ',';
    text += Concat({"\"user", number(user), R"(":{"name":"App )", number(user), "\"}"});
  }
  text += R"(},"modelid":"BSB002","name":"Bridge )";
  const std::string end = "\"}}";
  if (text.size() + end.size() < kConfigBytes) text.append(kConfigBytes - text.size() - end.size(), 'x');
  text += end;
  return text;
}

}  // namespace crafted
