// Provinces and the city picker: the province list sorted by id with its cells' measures, and the
// picker over a fixture city file (provinces below 700, expanding and collapsing, a municipality
// named once, the opener told).
#include "Luvo/Common/LuvoAreaViewController.h"
#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/discovery/discovery_fixture.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using AreaTest = DiscoveryTest;

// The application package with `cityFile` as its city list: every other file links to the real one.
class ScopedCityFile {
public:
    // Builds the package in a fixed order: link the real files, write the city list, switch the
    // environment, then reload what was read from the former package.
    explicit ScopedCityFile(const QByteArray& cityFile)
    {
        // Read before LUVO_RESOURCES changes, while the path still names the package that the
        // links must point to.
        const QDir real(Bundle::resourcePath());
        // city.json is left out because opening a link for writing would truncate the real file
        // behind it.
        for (const QString& name : real.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name != QLatin1String("city.json"))
                QFile::link(real.filePath(name), dir_.filePath(name));
        }
        QFile file(dir_.filePath(QStringLiteral("city.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cityFile);
        file.close();
        package_.emplace("LUVO_RESOURCES", dir_.path());
        StringTable::reload();
        Settings::reload();
    }
    // Puts the environment back first and reloads after it, so the reloads see the former package.
    // Left to member destruction, package_ would go only after this body, too late for them.
    ~ScopedCityFile()
    {
        package_.reset();
        StringTable::reload();
        Settings::reload();
    }

private:
    QTemporaryDir dir_;
    // Optional so that the constructor can fill it once the directory is complete and the
    // destructor can empty it before the reloads. Declared after dir_, it never outlives the
    // directory it names.
    std::optional<ScopedEnv> package_;
};

TEST_F(AreaTest, ProvincesAreSortedAndTheirCellsMeasureTheirTexts)
{
    auto* provinces = openScreen(new LuvoAreaSelectionViewController);
    // The list arrives after the screen opens, so the test waits for all five provinces before it
    // reads their order.
    waitFor([&] { return provinces->areaListArray().size() == 5; });
    settleAll();
    QList<int> ids;
    for (const auto& area : provinces->areaListArray())
        ids << area->areaId;
    EXPECT_EQ(ids, (QList<int>{1, 2, 9, 11, 19}));
    screenshot("discover", "provinces");

    // `add` and `total` go into the cell; `arrow` and `wide` are what must come out: an arrow when
    // `add` is not 0, a label wider than 52 when the total needs it.
    struct Case {
        int add;
        int total;
        bool arrow;
        bool wide;
    };
    // One cell serves all the cases in turn, so the 12 after 123456789 shows whether the widened
    // label shrinks back.
    LuvoAreaSelectionCell cell(QStringLiteral("cell"));
    for (const Case& c : {Case{0, 97, false, false}, Case{5, 123456789, true, true}, Case{5, 12, true, false}}) {
        SCOPED_TRACE(c.total);
        AreaInfo area;
        area.area = QStringLiteral("广东");
        area.add = c.add;
        area.total = c.total;
        cell.settingLabelText(area);
        EXPECT_EQ(isViewHidden(cell.arrowDownImageView()), !c.arrow);
        EXPECT_EQ(viewFrame(cell.arrowDownImageView()).x(), viewFrame(cell.addCountLabel()).right() + 5);
        const QRectF label = viewFrame(cell.totalCountLabel());
        const QRectF background = viewFrame(cell.totalCountBg());
        // The right edges stay fixed and a long total grows to the left: the narrow label runs
        // from 253 to 253 + 52 = 305, and the background ends 5 further on.
        EXPECT_EQ(label.right(), 305);
        EXPECT_EQ(background.right(), 310);
        EXPECT_EQ(label.width() > 52, c.wide);
        if (!c.wide) { // a reused cell returns to the first frames
            EXPECT_EQ(label, QRectF(253, 16, 52, 26));
        }
    }
}

TEST_F(AreaTest, ThePickerExpandsProvincesAndNamesAMunicipalityOnce)
{
    // Ids and parent ids come both as numbers and as strings, so the picker has to match 202 to
    // its parent "2" as well as "201" to 2. The object lives to the end of the test, since both
    // pickers need this list.
    const ScopedCityFile cities(R"([
        {"id": 1, "parent_id": 0, "name": "北京"},
        {"id": 2, "parent_id": "0", "name": "广东"},
        {"id": 800, "parent_id": 0, "name": "海外"},
        {"id": 101, "parent_id": 1, "name": "北京"},
        {"id": "201", "parent_id": 2, "name": "广州"},
        {"id": 202, "parent_id": "2", "name": "深圳"}
    ])");
    struct Opener : QObject, LuvoAreaViewControllerDelegate {
        void selectedCity(const CityInfo& city) override { cities << city.cityId; }
        void selectedArea(const QString& text) override { texts << text; }
        QList<int> cities;
        QStringList texts;
    } opener;

    auto* root = openScreen(new LuvoBaseViewController);
    auto* picker = new LuvoAreaViewController;
    picker->setDelegate2(&opener);
    app.nav->pushViewController(picker, false);
    settle();
    // Reads the rows as they stand at the call, so each use reflects the expansions made so far.
    const auto names = [&] {
        QStringList list;
        for (const auto& city : picker->tableViewArray())
            list << city->name;
        return list;
    };
    EXPECT_EQ(names(), (QStringList{"北京", "广东"})); // 800 is no province to offer
    // The lower province is opened first: 广东 is row 1 only while 北京 is closed. Opening 北京 then
    // inserts its city above and must leave 广东 open.
    picker->selectRow(1);
    picker->selectRow(0);
    EXPECT_EQ(names(), (QStringList{"北京", "北京", "广东", "广州", "深圳"}));
    picker->selectRow(0); // collapses again
    EXPECT_EQ(names(), (QStringList{"北京", "广东", "广州", "深圳"}));
    settle();
    screenshot("discover", "city_picker");
    // With 北京 collapsed the rows are 北京, 广东, 广州, 深圳, so row 3 is city 202. Choosing a city tells
    // the opener and pops the picker.
    picker->selectRow(3); // 深圳
    settle();
    EXPECT_EQ(app.nav->topViewController(), root);
    EXPECT_EQ(opener.cities, QList<int>{202});
    EXPECT_EQ(opener.texts, QStringList{"广东深圳"});

    // A municipality gives its name once.
    auto* again = new LuvoAreaViewController;
    again->setDelegate2(&opener);
    app.nav->pushViewController(again, false);
    settle();
    again->selectRow(0);
    // Row 0 opened 北京, which puts its only city, 101 of the same name, at row 1. Province and city
    // are joined for 深圳 as "广东深圳", but here the text must not become "北京北京".
    again->selectRow(1);
    settle();
    EXPECT_EQ(opener.texts.last(), "北京");
    EXPECT_EQ(opener.cities.last(), 101);
}

} // namespace
