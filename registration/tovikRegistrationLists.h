#ifndef TOVIKREGISTRATIONLISTS_H
#define TOVIKREGISTRATIONLISTS_H

#include <locale>
#include <sstream>
#include <string>
#include <vector>

// Readers of the short list texts of the registration parameters ("2 1",
// "10 2", "TranslationAndAxialRotation Rigid").
//
// Items are read with formatted stream input (leading white space, newlines
// included, is skipped); after each item any run of tabs, blanks and commas
// is skipped. The first item that cannot be read ends the list quietly: the
// items read so far are the result, appended to `out`. So "2,1" and "2 , 1"
// give 2 and 1, "2a 1" gives 2, "2.5" read as integers gives 2, and an empty
// or blank text gives nothing. For words a comma is part of the word unless
// white space precedes it.

namespace tovikRegistrationLists {

inline void skipSeparators(std::istream& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == '\t' || c == ' ' || c == ',') {
            in.get();
        } else {
            break;
        }
    }
}

template <typename T, typename Append> void readItems(const std::string& text, Append append)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic()); // "0.5" is a half whatever the global locale
    for (;;) {
        T item;
        in >> item;
        if (in.fail() || in.bad())
            return;
        append(item);
        skipSeparators(in);
    }
}

} // namespace tovikRegistrationLists

void parseIntList(const std::string& text, std::vector<int>& out);
void parseDoubleList(const std::string& text, std::vector<double>& out);

// Appends factory(word) for each word; the vector does not own the objects.
template <typename T, typename Factory>
void parseObjectList(const std::string& text, std::vector<T*>& out, Factory factory)
{
    tovikRegistrationLists::readItems<std::string>(text,
                                                   [&](const std::string& word) { out.push_back(factory(word)); });
}

#endif
