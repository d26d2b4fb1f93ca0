// The city picker: the provinces, then a province's cities; the choice goes to the delegate.
#pragma once

#include "Luvo/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

class LuvoAreaViewControllerDelegate {
public:
    virtual ~LuvoAreaViewControllerDelegate() = default;
    virtual void selectedCity(const CityInfo& city) {}
    // The province's name followed by the city's, or the one name when both are the same.
    virtual void selectedArea(const QString& text) {}
};

class LuvoAreaViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    LuvoAreaViewController() = default;

    // Held weakly by the caller's contract: the delegate outlives the picker on the stack.
    void setDelegate2(LuvoAreaViewControllerDelegate* delegate) { delegate2_ = delegate; }

protected:
    void viewDidLoad() override;

private:
    LuvoAreaViewControllerDelegate* delegate2_ = nullptr;
};
