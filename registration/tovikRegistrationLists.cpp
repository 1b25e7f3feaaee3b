/*
 * Turns list text into numbers by handing readItems a lambda that appends, so earlier entries
 * stay.
 */
#include "tovikRegistrationLists.h"

void parseIntList(const std::string& text, std::vector<int>& out)
{
    tovikRegistrationLists::readItems<int>(text, [&out](int v) { out.push_back(v); });
}

void parseDoubleList(const std::string& text, std::vector<double>& out)
{
    tovikRegistrationLists::readItems<double>(text, [&out](double v) { out.push_back(v); });
}
