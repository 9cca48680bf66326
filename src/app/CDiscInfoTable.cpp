#include "app/CDiscInfoTable.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QRandomGenerator>

namespace {

constexpr int kTitleColumn = 0;
constexpr int kStartColumn = 1;
constexpr int kSizeColumn = 2;
constexpr int kDetailsColumn = 3;

// Drags name rows by a token that only this process knows, so that another process cannot make a
// drop here stand for rows it never saw.
const QByteArray& ProcessToken()
{
    static const QByteArray token = QByteArray::number(QCoreApplication::applicationPid()) + ":" +
                                    QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return token;
}

QString TrackKindText(ETrackKind kind)
{
    switch (kind) {
    case ETrackKind::kAudio: return QObject::tr("Audio");
    case ETrackKind::kMPEG: return QObject::tr("Video CD MPEG");
    case ETrackKind::kOther: return QObject::tr("Other");
    case ETrackKind::kData: break;
    }
    return QObject::tr("Data");
}

}  // namespace

CDiscInfoTable::CDiscInfoTable(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("Tabl");
    setColumnCount(4);
    setHeaderLabels(
        {QObject::tr("Session / Track"), QObject::tr("Start"), QObject::tr("Size"), QObject::tr("Contents")});
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setRootIsDecorated(true);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(80);
    setColumnWidth(kTitleColumn, 170);
    setColumnWidth(kStartColumn, 90);
    setColumnWidth(kSizeColumn, 100);
}

void CDiscInfoTable::SetUnits(Units units)
{
    fUnits = units;
    Fill(fFacts);
}

QString CDiscInfoTable::SizeText(int64_t sectors) const
{
    if (fUnits == Units::kBlocks)
        return QObject::tr("%1 blocks").arg(sectors);
    return QLocale().formattedDataSize(sectors * 2048, 1, QLocale::DataSizeTraditionalFormat);
}

void CDiscInfoTable::Fill(const tDiscInfoFacts& facts)
{
    fFacts = facts;
    // Keep what the user had selected and opened across the rebuild.
    QSet<QString> selected, closed;
    for (QTreeWidgetItem* item : selectedItems())
        selected.insert(item->text(kTitleColumn));
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (!topLevelItem(i)->isExpanded())
            closed.insert(topLevelItem(i)->text(kTitleColumn));
    clear();
    auto trackRow = [&](const tDiscTrackInfo& track) {
        auto* row = new QTreeWidgetItem;
        row->setText(kTitleColumn, QObject::tr("Track %1").arg(track.track));
        row->setText(kStartColumn, QString::number(track.start));
        row->setText(kSizeColumn, SizeText(track.length));
        QString contents = TrackKindText(track.kind);
        if (track.blank)
            contents = QObject::tr("Blank");
        const QString systems = QString::fromStdString(FileSystemsText(track));
        if (!systems.isEmpty())
            contents += QStringLiteral(" — ") + systems;
        row->setText(kDetailsColumn, contents);
        return row;
    };
    for (const auto& session : facts.sessions) {
        auto* row = new QTreeWidgetItem(this);
        row->setText(kTitleColumn, QObject::tr("Session %1").arg(session.session));
        row->setText(kStartColumn, QString::number(session.start));
        row->setText(kSizeColumn, SizeText(session.length));
        row->setText(kDetailsColumn, session.open ? QObject::tr("Open for writing") : QObject::tr("Closed"));
        for (uint8_t number : session.tracks)
            for (const auto& track : facts.tracks)
                if (track.track == number)
                    row->addChild(trackRow(track));
        row->setExpanded(!closed.contains(row->text(kTitleColumn)));
    }
    // Tracks the drive could not place in a session still show.
    for (const auto& track : facts.tracks)
        if (track.session == 0)
            addTopLevelItem(trackRow(track));
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        if (selected.contains((*it)->text(kTitleColumn)))
            (*it)->setSelected(true);
}

QString CDiscInfoTable::SelectionText() const
{
    QStringList lines;
    QTreeWidgetItemIterator it(const_cast<CDiscInfoTable*>(this), QTreeWidgetItemIterator::Selected);
    for (; *it; ++it) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c)
            cells << (*it)->text(c);
        lines << cells.join('\t');
    }
    return lines.join('\n');
}

void CDiscInfoTable::CopySelectionToClipboard() const
{
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool CDiscInfoTable::IsOurDragToken(const QByteArray& token)
{
    return token.startsWith(ProcessToken() + "\n");
}

QStringList CDiscInfoTable::mimeTypes() const
{
    return {QString::fromLatin1(kDragFormat), "text/plain"};
}

QMimeData* CDiscInfoTable::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    auto* data = new QMimeData;
    QByteArray token = ProcessToken() + "\n";
    QStringList lines;
    for (QTreeWidgetItem* item : items) {
        token += item->text(kTitleColumn).toUtf8() + "\n";
        lines << item->text(kTitleColumn) + '\t' + item->text(kStartColumn) + '\t' + item->text(kSizeColumn);
    }
    data->setData(QString::fromLatin1(kDragFormat), token);
    data->setText(lines.join('\n'));
    return data;
}

void CDiscInfoTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelectionToClipboard();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
