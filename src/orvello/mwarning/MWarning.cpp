#include "orvello/mwarning/MWarning.h"

#include <array>
#include <string_view>

namespace orvello {

namespace {

constexpr std::array<std::string_view, MWarning::Count> kTexts = {
    "対応していないコマンド '%s' があります。",
    "終わりが見つからない繰り返しがあります。",
    "始まりが見つからないコメントがあります。",
    "終わりが見つからないコメントがあります。",
    "マクロが再帰的に呼び出されています。",
    "マクロ引数指定の \"\" が閉じられていません",
    "終りが見つからない連符があります",
    "始まりが見つからない連符があります",
    "マクロ名に使用できない文字が含まれています。'%s'",
};

}  // namespace

std::string MWarning::GetString(std::int64_t index) {
  if (index < 0 || index >= Count) {
    return std::string();
  }
  return std::string(kTexts[static_cast<std::size_t>(index)]);
}

}  // namespace orvello
