#ifndef TOVIKDICOMELEMENT_H
#define TOVIKDICOMELEMENT_H

#include <gdcmDataSet.h>
#include <gdcmTag.h>

#include <string>
#include <vector>

// Reading DICOM values straight from a data element's bytes.
//
// GDCM's fixed-type attribute reader asserts on elements it does not expect
// (a missing element, a sequence, a value of another VR) and leaves its values
// uninitialised when the element is absent; both can end the program or give
// garbage on a malformed file. Everything here checks the element first and
// reads only its byte value, so a malformed file gives an absent or empty
// value, never an abort. Only text VRs (CS, LO, SH, DS, IS, UI, DA, PN...) are
// read this way; binary values are not interpreted.
//
// Numbers are converted in the C locale, whatever the program's locale.
namespace tovikDicomElement {
// The data set holds the tag and its value has at least one byte.
bool hasValue(const gdcm::DataSet& dataSet, const gdcm::Tag& tag);

// The whole value as text, exactly its value length; empty when the element is
// absent, empty or not a byte value (a sequence, encapsulated data).
std::string rawText(const gdcm::DataSet& dataSet, const gdcm::Tag& tag);

// The first value of a text element: leading blanks skipped, the text ending
// before the first backslash, trailing blanks and NUL padding removed.
std::string firstValue(const gdcm::DataSet& dataSet, const gdcm::Tag& tag);

// A UID or code without its blank and NUL padding on either side, for whole
// comparisons.
std::string stripPadding(const std::string& text);

// Every backslash-separated value of a DS element converted like parseDecimal;
// empty when the element has no value.
std::vector<double> decimals(const gdcm::DataSet& dataSet, const gdcm::Tag& tag);

// Conversion as the C library's atof does it, in the C locale: leading white
// space skipped, the longest leading part that forms a decimal number
// converted; 0 when the text holds no number.
double parseDecimal(const std::string& text);

// Integer string (IS): leading blanks and a plus sign allowed; false when the
// text does not start with an integer or it does not fit in 32 bits.
bool parseInteger(const std::string& text, int& value);
} // namespace tovikDicomElement

#endif
