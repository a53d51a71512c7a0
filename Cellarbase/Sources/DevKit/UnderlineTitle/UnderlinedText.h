#pragma once
// Styled text underlined and coloured over its whole length (document and
// folder titles). No font is set: the label's own applies.

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Color.h"

#include <string>

pf::AttributedString makeUnderlinedText(const pf::Color& color, const std::string& text);
