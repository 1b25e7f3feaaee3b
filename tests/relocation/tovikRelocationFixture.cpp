// A library for the audit module's test: relocation-protected data made of
// a table of pointers, which the loader relocates, and of a block that no
// relocation writes. Only the module's backing makes the block's pages
// private copies before anything reads them.
extern "C" {

__attribute__((visibility("default"))) int tovikFixtureFirst = 11;
__attribute__((visibility("default"))) int tovikFixtureSecond = 22;

// 256 KB in the relocation-protected segment, none of it relocated (const
// objects need extern to be seen outside).
extern __attribute__((visibility("default"), section(".data.rel.ro"))) const unsigned char tovikFixtureBlock[256 << 10]
    = {7};

extern __attribute__((visibility("default"))) const int* const tovikFixtureTable[]
    = {&tovikFixtureFirst, &tovikFixtureSecond};
}
