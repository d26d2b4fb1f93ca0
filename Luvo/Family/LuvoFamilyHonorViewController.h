// A family's places among all families in six fields, as six tiles. Shows what the home page
// holds; never asks the server.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Family/HonorView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include <QPointer>

#include <memory>

class LuvoFamilyHonorViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoFamilyHonorViewController(QObject* parent = nullptr);

    void setHonorInfo(const std::shared_ptr<FamilyHonorInfo>& honor) { honorInfo_ = honor; }
    QList<HonorView*> tiles() const;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<FamilyHonorInfo> honorInfo_;
    QPointer<View> bgView_;
};
