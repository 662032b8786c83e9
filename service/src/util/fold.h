#pragma once
// Typed text as comparisons see it: lower case, accents gone, white space runs as one
// space. "Ligar  para a ANÁ" and "ligar para a ana" fold to the same text.
#include <string>
#include <string_view>

namespace orvane::service {

// Lower case (full Unicode case folding) with the combining accents U+0300–U+036F
// removed after canonical decomposition; the text is otherwise kept as it is.
std::string fold_text(std::string_view utf8);
// fold_text of the trimmed text with every run of white space made one space.
std::string fold_phrase(std::string_view utf8);

}  // namespace orvane::service
