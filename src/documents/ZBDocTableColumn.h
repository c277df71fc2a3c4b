#pragma once

// One column of a table of documents, as a document writes itself into an HTML table: its
// identifier, its header text and the key path its values are bound to (empty: no value binding).
// The document property named by the path's last "."-component fills the column.

#include <QList>
#include <QString>

struct ZBDocTableColumn {
    QString identifier;
    QString headerText;
    QString valueKeyPath;
};

using ZBDocTableColumns = QList<ZBDocTableColumn>;
