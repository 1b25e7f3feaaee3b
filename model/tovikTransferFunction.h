#ifndef TOVIKTRANSFERFUNCTION_H
#define TOVIKTRANSFERFUNCTION_H
// A study's transfer-function table: a plain byte block that maps a sample
// intensity to a grey level or a colour, uploaded by the study model as a
// one-dimensional texture.
//
// Layouts in use (the object itself does not branch on them):
//   kind 3, 256 entries x 1 byte: the default grey ramp built at study load;
//   kind 2, 4096 entries x 4 bytes (R, G, B, A): a table from the editor;
//   kind 1: a default-constructed, empty object.

#include <cstdint>

class tovikTransferFunction {
public:
    // data null, size 0, kind 1.
    tovikTransferFunction() = default;
    // Takes ownership of data, a block from array new (or null).
    tovikTransferFunction(unsigned char* data, std::uint16_t size, int kind);
    // Array-deletes the data block when there is one.
    ~tovikTransferFunction();

    // The study entry holds the object by pointer and replaces it as a whole;
    // a copy would free the block twice.
    tovikTransferFunction(const tovikTransferFunction&) = delete;
    tovikTransferFunction& operator=(const tovikTransferFunction&) = delete;

    unsigned char* getData() const { return m_data; }
    // Replaces the pointer WITHOUT releasing the previous block: the caller
    // takes back the old block (read it with getData first) or loses it.
    void setData(unsigned char* data) { m_data = data; }

    // Number of entries, not bytes.
    std::uint16_t getSize() const { return m_size; }
    // Stores the low 16 bits of size.
    void setSize(int size) { m_size = static_cast<std::uint16_t>(size & 0xFFFF); }

    // Tag of the table's origin (1 default, 2 editor, 3 study-load ramp).
    int getKind() const { return m_kind; }
    void setKind(const int& kind) { m_kind = kind; }

private:
    unsigned char* m_data = nullptr;
    std::uint16_t m_size = 0;
    int m_kind = 1;
};

#endif
