// fleet-report's CSV cell for each text read from standard input (texts
// separated by NUL bytes), written out NUL-separated in the same order: the
// playbooks' CSV filter is held to the very same cells.
#include <iostream>
#include <iterator>
#include <string>

#include "CsvText.h"

int main()
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = input.find('\0', start);
        const std::string text = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::cout << CsvCell(text) << '\0';
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return std::cout.good() ? 0 : 1;
}
