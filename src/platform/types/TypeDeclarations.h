#pragma once

// The built-in type declarations the type table is built from. Internal to the type layer.

#include <cstddef>

namespace UniformTypesPrivate {

// One declared type. Lists are blank-separated; the first extension and MIME type are the
// preferred ones. Parents name types declared in the same list.
struct TypeDeclaration {
    const char* identifier;
    const char* parents;
    const char* extensions;
    const char* mimeTypes;
    const char* description;
};

// The declarations, and how many there are. An extension claimed by several types resolves to
// the one declared first.
extern const TypeDeclaration kTypeDeclarations[];
extern const std::size_t kTypeDeclarationCount;

} // namespace UniformTypesPrivate
