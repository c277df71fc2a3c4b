#pragma once

// How the layer's attribute names meet the kernel's: our names live in Linux's "user."
// namespace. Kept apart from the system calls so the mapping can be tested without a file system.
// Private to the xattr layer and its tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ExtendedAttributes {

// "org.xelvarinfo:kMDItemXVUserTags" -> "user.org.xelvarinfo:kMDItemXVUserTags" (UTF-8).
QByteArray systemName(const QString& name);

// The names of a raw llistxattr buffer (NUL-terminated names one after another) that lie in the
// user namespace, with the prefix stripped; names of other namespaces and empty entries are left
// out, and a last name without its NUL is still taken.
QStringList userNamesFromList(const QByteArray& raw);

} // namespace ExtendedAttributes
