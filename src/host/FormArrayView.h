// TfrmArrayView: a stay-on-top window listing the elements of one array, sorted as texts.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace rir {

class TTDXArray;

class TfrmArrayView : public QWidget {
    Q_OBJECT
public:
    explicit TfrmArrayView(QWidget* owner = nullptr);

    // Caption: the array's name; one row per element: "Index" (from 1) and "Value" (the
    // element's text, or the error's message).
    void SetArray(TTDXArray* array);
    QTreeWidget* lstValues = nullptr;

private:
    TTDXArray* m_array = nullptr;
};

} // namespace rir
