// Chinese words for the titles of generated items, as a Chinese user's
// vault mixes them with Latin ones.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline const std::vector<std::string> chinese_words = {"中国", "银行", "微信", "支付宝", "邮箱", "网盘",
                                                       "音乐", "旅行", "外卖", "证券",   "基金", "保险",
                                                       "医院", "学校", "公司", "家庭"};

// Two of the words and the number: "银行微信 17".
inline std::string chinese_title(std::size_t i) {
  return chinese_words[i % chinese_words.size()] + chinese_words[(i / chinese_words.size()) % chinese_words.size()] +
         " " + std::to_string(i);
}

}  // namespace bench
