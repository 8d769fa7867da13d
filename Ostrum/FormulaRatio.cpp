/*
 * Builds a share from the text "hits / of". Side splits the text at its one top-level '/', and
 * each side becomes a Whole TopDownFormula over the same names and sums.
 */
#include "FormulaRatio.h"

#include <stdexcept>

std::string FormulaRatio::Side(const std::string& text, bool left)
{
    size_t at = std::string::npos;
    int depth = 0;
    // Brackets of any kind raise the depth. In "(a/b)+c / d" only the second slash splits, giving
    // "(a/b)+c " and " d".
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == '/' && depth == 0) {
            if (at != std::string::npos) {
                throw std::invalid_argument("share \"" + text + "\": one '/' between two sums is expected");
            }
            at = k;
        }
    }
    if (at == std::string::npos) {
        throw std::invalid_argument("share \"" + text + "\": hits / of is expected");
    }
    return left ? text.substr(0, at) : text.substr(at + 1);
}

FormulaRatio::FormulaRatio(const std::string& text, const FormulaNames& names, const FormulaSums& sums)
    : m_hits(Side(text, true), names, FormulaArithmetic::Whole, sums),
      m_of(Side(text, false), names, FormulaArithmetic::Whole, sums)
{
}
