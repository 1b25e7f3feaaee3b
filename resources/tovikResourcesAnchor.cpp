// Keeps the resource library non-empty while it has no .qrc file.
namespace tovik_resources_anchor {
int anchor = 0;
}
