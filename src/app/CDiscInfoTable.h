#pragma once

#include "app/CDiscInfoStore.h"

#include <QTreeWidget>

// The sessions and tracks of a disc as a disclosure table: a session row holds its track rows. A plain
// tree widget stands in for the toolkit's disclosure table until that is available; only this class
// knows which one it is.
class CDiscInfoTable : public QTreeWidget {
public:
    static constexpr const char* kDragFormat = "application/x-quilvar-disc-info-rows";

    explicit CDiscInfoTable(QWidget* parent = nullptr);

    enum class Units { kBytes, kBlocks };
    void SetUnits(Units units);
    void Fill(const tDiscInfoFacts& facts);
    // The selected rows as tab-separated lines (title, start, size), put on the system clipboard.
    QString SelectionText() const;
    void CopySelectionToClipboard() const;
    // A drag's data names rows of this table in this process only: another process gets nothing from it.
    static bool IsOurDragToken(const QByteArray& token);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString SizeText(int64_t sectors) const;
    tDiscInfoFacts fFacts;
    Units fUnits = Units::kBytes;
};
