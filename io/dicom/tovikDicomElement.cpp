/*
 * Turns the bytes of text elements into strings and numbers. Element lookups go through byteValue,
 * which makes the checks, and rawText copies the bytes out; firstValue and decimals then cut that
 * copy at backslashes. The number parsers see plain strings only. No state is kept, so calls need
 * no order.
 */
#include "tovikDicomElement.h"

#include <gdcmByteValue.h>
#include <gdcmDataElement.h>

#include <cctype>
#include <charconv>

namespace tovikDicomElement {
namespace {
// The pointer returned belongs to the data set, so use it only while that lives unchanged.
const gdcm::ByteValue* byteValue(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
{
    if (!dataSet.FindDataElement(tag))
        return nullptr;
    const gdcm::DataElement& element = dataSet.GetDataElement(tag);
    if (element.GetTag() != tag || element.IsEmpty())
        return nullptr;
    const gdcm::ByteValue* value = element.GetByteValue();
    if (!value || !value->GetPointer() || value->GetLength() == 0)
        return nullptr;
    return value;
}

bool isPadding(char c)
{
    return c == ' ' || c == '\0';
}

bool isBlank(char c)
{
    // isspace is undefined for negative values, which bytes above 127 have where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

bool hasValue(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
{
    return byteValue(dataSet, tag) != nullptr;
}

std::string rawText(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
{
    const gdcm::ByteValue* value = byteValue(dataSet, tag);
    if (!value)
        return std::string();
    return std::string(value->GetPointer(), value->GetLength());
}

std::string firstValue(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
{
    const std::string text = rawText(dataSet, tag);
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    std::size_t end = text.find('\\', begin);
    if (end == std::string::npos)
        end = text.size();
    // Stops at begin, so a value of padding alone gives an empty string although hasValue reports
    // true.
    while (end > begin && isPadding(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string stripPadding(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isPadding(text[begin]))
        ++begin;
    while (end > begin && isPadding(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<double> decimals(const gdcm::DataSet& dataSet, const gdcm::Tag& tag)
{
    std::vector<double> values;
    const std::string text = rawText(dataSet, tag);
    if (text.empty())
        return values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('\\', start);
        const std::size_t length = slash == std::string::npos ? std::string::npos : slash - start;
        // An empty part still adds a 0, which keeps later values at their index: 1, nothing and 3
        // between backslashes give 1, 0, 3.
        values.push_back(parseDecimal(text.substr(start, length)));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return values;
}

double parseDecimal(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && isBlank(*first))
        ++first;
    // from_chars takes a minus sign but refuses a plus, so the plus is stepped over first.
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

bool parseInteger(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && isBlank(*first))
        ++first;
    if (first < last && *first == '+')
        ++first;
    int parsed = 0;
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc())
        return false;
    // Written only on success, so the caller's value survives a failure; text after the digits is
    // ignored, and "12.5" gives 12.
    value = parsed;
    return true;
}
} // namespace tovikDicomElement
