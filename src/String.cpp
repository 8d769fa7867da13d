/*
 * Gives the String class its methods as thin wrappers over the Text helpers. Most of them pass
 * their arguments on unchanged and only adapt the result: they append pieces to a caller's vector,
 * pick the first match, count the matches or pad the text. GetArgv does work of its own, copying
 * an argument list into caller-supplied buffers with some words removed and others added. The
 * argv-only overloads count the arguments up to the terminating null before delegating.
 */
#include "String.h"

#include <cstdarg>
#include <cstring>
#include <optional>
#include <utility>

#include "Text.h"

// Every operation is a call into the Text helpers; the class keeps the names
// that the tools and their users know.

String::String() = default;

String::~String() = default;

void String::StringSplit(std::string str, char split, std::vector<std::string>& strVec)
{
    const std::vector<std::string> pieces = Text::Split(str, split);
    // The pieces are appended, so anything already in strVec stays in front.
    strVec.insert(strVec.end(), pieces.begin(), pieces.end());
}

void String::StringSplit(std::string str, std::vector<char> splitVec, std::vector<std::string>& strVec)
{
    const std::vector<std::string> pieces = Text::SplitLevels(str, splitVec);
    strVec.insert(strVec.end(), pieces.begin(), pieces.end());
}

std::string String::GetSplitSubStr(std::string strInput, int subNumber, char split)
{
    return Text::PieceAt(Text::Split(strInput, split), subNumber);
}

std::string String::GetSplitSubStrWithMultiSplit(std::string strInput, int subNumber, std::vector<char> splitVec)
{
    return Text::PieceAt(Text::SplitLevels(strInput, splitVec), subNumber);
}

std::vector<std::string> String::GetVecorBySplitStr(std::string strInput)
{
    return Text::CommandWords(strInput);
}

bool String::CheckSub(std::string strInput, std::string strFind)
{
    return Text::Contains(strInput, strFind);
}

bool String::CheckSub(std::string strInput, std::string subStr, char split)
{
    return Text::HasElement(Text::Split(strInput, split), subStr);
}

bool String::CheckSub(std::vector<std::string> strVec, std::string strFind)
{
    return Text::HasElement(strVec, strFind);
}

bool String::CheckSub(std::string strInput, std::vector<std::string> findList)
{
    return Text::ContainsAll(strInput, findList);
}

bool String::CheckSub(std::string strInput, std::initializer_list<std::string> findList)
{
    return Text::ContainsAll(strInput, std::vector<std::string>(findList));
}

bool String::CheckEmpty(std::vector<std::string> strList)
{
    return Text::ExcludesNothing(strList);
}

bool String::CheckStartsWiteStr(std::string strInput, std::string strStart)
{
    return Text::StartsWith(strInput, strStart);
}

std::vector<std::string> String::GetMultiLineKeywordAll(std::string strInput, std::vector<std::string> includeList,
                                                        std::vector<std::string> excludeList)
{
    return Text::MatchingLines(strInput, includeList, excludeList);
}

int String::MultiLineCheckSub(std::string strInput, std::vector<std::string> includeList,
                              std::vector<std::string> excludeList)
{
    return static_cast<int>(Text::MatchingLines(strInput, includeList, excludeList).size());
}

std::string String::GetMultiLineKeyword(std::string strInput, std::vector<std::string> includeList,
                                        std::vector<std::string> excludeList)
{
    const std::vector<std::string> matches = Text::MatchingLines(strInput, includeList, excludeList);
    // Returns the first matching line, or an empty string when no line matches.
    return matches.empty() ? std::string() : matches.front();
}

std::string String::GetCFormatStr(const char* fmt, ...)
{
    va_list args;
    // The arguments are handed on as a va_list, which must be ended in this same function that
    // started it.
    va_start(args, fmt);
    std::string text = Text::FormatArgs(fmt, args);
    va_end(args);
    return text;
}

std::string String::RemoveSpaceBothEnd(std::string strInput)
{
    return Text::TrimSpaces(strInput);
}

std::string String::ReplaceSub(std::string strInput, std::string oldSubStr, std::string newSubStr, int replaceTimes)
{
    return Text::Replace(std::move(strInput), oldSubStr, newSubStr, replaceTimes);
}

std::string String::GetListStr(std::vector<std::string> strList)
{
    return Text::SpaceEach(strList);
}

std::string String::transferVectoStr(std::vector<std::string> strVec)
{
    return Text::JoinWords(strVec);
}

std::string String::GetInputParams(int argc, char** argv)
{
    return Text::ShownCommandLine(argc, argv);
}

std::string String::GetInputParams(char** argv)
{
    int argc = 0;
    // Counts the entries up to the terminating null; a null argv gives argc 0.
    while (argv != nullptr && argv[argc] != nullptr) {
        ++argc;
    }
    return Text::ShownCommandLine(argc, argv);
}

char** String::GetArgv(int argc, char** argvInput, char** argvOutput, std::string argvFirstStr, std::string removeStr,
                       std::string addStr)
{
    const std::vector<std::string> removeWords = Text::Split(removeStr, ' ');
    int out = 0;
    // Stops at argc or at the first null entry, whichever comes first.
    for (int i = 0; i < argc && argvInput[i] != nullptr; ++i) {
        if (i == 0) {
            // The program name is always kept, replaced by argvFirstStr when that is not empty,
            // and never dropped by removeStr.
            const std::string first = argvFirstStr.empty() ? std::string(argvInput[0]) : argvFirstStr;
            std::strcpy(argvOutput[out++], first.c_str());
            continue;
        }
        // An argument is dropped only when it equals one of removeStr's space-separated words
        // exactly.
        if (Text::HasElement(removeWords, argvInput[i])) {
            continue;
        }
        std::strcpy(argvOutput[out++], argvInput[i]);
    }
    // Each word of addStr is appended after the kept arguments.
    for (const std::string& word : Text::Split(addStr, ' ')) {
        std::strcpy(argvOutput[out++], word.c_str());
    }
    // The output ends with a null entry like argv, so argvOutput needs a slot for every kept and
    // added word plus this one.
    argvOutput[out] = nullptr;
    return argvOutput;
}

char** String::GetArgv(char** argvInput, char** argvOutput, std::string addStr)
{
    int argc = 0;
    while (argvInput != nullptr && argvInput[argc] != nullptr) {
        ++argc;
    }
    // The program name stays as it is, and nothing is removed.
    const std::string first = argc > 0 ? std::string(argvInput[0]) : std::string();
    return GetArgv(argc, argvInput, argvOutput, first, "", addStr);
}

std::string String::FormatLen(std::string str, int len, std::string type, char fillCh)
{
    const std::optional<Text::Align> align = Text::AlignNamed(type);
    // An alignment name that AlignNamed does not know gives an empty string.
    return align ? Text::Pad(str, len, *align, fillCh) : std::string();
}

std::string String::FormatLen(std::vector<std::string> strVec, int len, std::string type, char fillCh)
{
    const std::optional<Text::Align> align = Text::AlignNamed(type);
    // An empty list also gives an empty string, which keeps the division below from dividing by
    // zero.
    if (strVec.empty() || !align) {
        return std::string();
    }
    // Each item gets an equal share, rounded down: len 25 over 3 items pads each to 8.
    const int each = len / static_cast<int>(strVec.size());
    std::string result;
    for (const std::string& item : strVec) {
        result += Text::Pad(item, each, *align, fillCh);
    }
    return result;
}

std::string String::ParseToOneLine(std::string str1, std::string str2, int lenLeft, int lenRight, char split,
                                   std::string ctStr)
{
    return Text::SideBySide(str1, str2, lenLeft, lenRight, split, ctStr);
}
