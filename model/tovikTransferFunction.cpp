/*
 * Keeps the pointer it is given, uncopied, and array-deletes it on destruction.
 */
#include "tovikTransferFunction.h"

tovikTransferFunction::tovikTransferFunction(unsigned char* data, std::uint16_t size, int kind)
    : m_data(data), m_size(size), m_kind(kind)
{
}

tovikTransferFunction::~tovikTransferFunction()
{
    delete[] m_data;
}
