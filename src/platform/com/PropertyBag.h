// A property bag of text values, as a page hands its parameters to a component: names match
// without regard to ASCII case, a later value of a name replaces an earlier one, and Read
// converts to the type the reader asks for.
#pragma once

#include "platform/com/Com.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>


namespace rir::com {

using ParamList = QList<QPair<QString, QString>>;

class PropertyBag final : public ComObject<IPropertyBag> {
public:
    // A new bag with one reference, which the caller owns.
    static PropertyBag* create(const ParamList& params = {});

    void set(const QString& name, const QString& value);
    int size() const { return int(m_values.size()); }
    // Names read so far, in the order of reading (each read counts).
    const QStringList& readNames() const { return m_reads; }

    // A name the bag lacks gives E_INVALIDARG; a value that does not convert to the type asked
    // for gives the conversion's error.
    HRESULT Read(const OLECHAR* propName, VARIANT* var, IErrorLog* log) override;
    HRESULT Write(const OLECHAR* propName, VARIANT* var) override;

private:
    PropertyBag() = default;
    ~PropertyBag() override = default;
    bool answers(REFIID iid) const override { return iid == IID_IPropertyBag; }

    QHash<QString, QString> m_values; // by lower-case name
    QStringList m_reads;
};

// "Name=Value" arguments: the name runs to the first "=", blanks around it are dropped.
// Arguments without "=" or with an empty name are returned in `rejected`.
ParamList parseNameValueArgs(const QStringList& args, QStringList* rejected = nullptr);

// The <param name="..." value="..."> elements of the first <object> element of an HTML page,
// in page order. Tag and attribute names match without case; values may be quoted with " or '
// or unquoted; character references (&amp; &lt; &gt; &quot; &apos; &#N; &#xH;, and the named
// ones of HTML 4: &eacute; &nbsp; &mdash; ...) are decoded; another name is kept as written.
// Anything the reader does not understand is skipped; it never fails. `objectFound`, when
// given, tells whether the page has an <object> element at all.
ParamList parseObjectParams(const QString& html, bool* objectFound = nullptr);

} // namespace rir::com
