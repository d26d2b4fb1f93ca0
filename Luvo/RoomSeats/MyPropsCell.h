// A row of a prop list built in code: the prop's picture, its name, a validity line and a price
// line, over a hairline separator. The screen fills the texts. Main thread only.
#pragma once

#include "platform/uikit/table_view.h"

#include <QPointer>

class MyPropsCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 75;

    explicit MyPropsCell(Style style, const QString& reuseIdentifier, QWidget* parent = nullptr);

    ImageView* _MyPropsHeadView() const { return myPropsHeadView_; }
    void set_MyPropsHeadView(ImageView* view) { myPropsHeadView_ = view; }
    Label* _PropsName() const { return propsName_; }
    void set_PropsName(Label* label) { propsName_ = label; }
    Label* _PropsTime() const { return propsTime_; }
    void set_PropsTime(Label* label) { propsTime_ = label; }
    Label* _PropsPrice() const { return propsPrice_; }
    void set_PropsPrice(Label* label) { propsPrice_ = label; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<ImageView> myPropsHeadView_;
    QPointer<Label> propsName_;
    QPointer<Label> propsTime_;
    QPointer<Label> propsPrice_;
    QPointer<QWidget> separator_;
};
