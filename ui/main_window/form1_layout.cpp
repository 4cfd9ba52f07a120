// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the main window, where it stands and what it says. Positions and sizes in
// twips, relative to the container; colours as &H00BBGGRR&.
#include <QString>

#include "ui/main_window/form1.h"
#include "ui/platform/units.h"

namespace vessaro {

using forms::ComboBox;
using forms::CommandButton;
using forms::FormFont;
using forms::Frame;
using forms::Label;
using forms::StoredColour;

namespace {

constexpr auto Auto = Label::Sizing::AutoSize;

QFont Bold() {
    return FormFont(QStringLiteral("宋体"), 9, true);
}

Label* BoldLabel(QWidget* container, const forms::Place& place, const QString& caption) {
    return new Label(container, place, caption, Auto, Bold());
}

constexpr int kDataRowTop[3] = {720, 1200, 1680};
constexpr int kBitListX[3] = {1920, 3000, 4080};
constexpr int kDataConditionX[4] = {5640, 7360, 9080, 10800};

const char* const kBitNames[3] = {"C1", "C2", "C3"};
const char* const kDataConditionNames[4] = {"读", "写", "加值", "减值、值转移"};

} // namespace

void Form1::CreateControls() {
    Frame2 = new Frame(Client(), {5040, -120, 135, 5535}, {}, StoredColour(0x0080C0FF));
    Frame3.Add(0, new Frame(Client(), {0, 2160, 14055, 135}, {}, StoredColour(0x000080FF)));
    Frame3.Add(1, new Frame(Client(), {0, 5280, 14055, 135}, {}, StoredColour(0x000080FF)));
    CreateDataBand();
    CreateTrailerBand();
    CreateCommandBand();
    SetStackingAndFocus();
}

void Form1::CreateDataBand() {
    Label1.Add(0, BoldLabel(Client(), {240, 360, 780, 180}, QStringLiteral("数据块：")));
    // Column labels C1k, C2k, C3k of each row, by the index each carries.
    const int columnLabelIndex[3][3] = {{6, 7, 8}, {24, 23, 22}, {27, 26, 25}};
    forms::ControlArray<ComboBox>* rows[3] = {&Cb0, &Cb1, &Cb2};
    for (int block = 0; block < 3; ++block) {
        const int labelY = kDataRowTop[block] + 120;
        Label1.Add(1 + block, BoldLabel(Client(), {360, labelY, 105, 180}, QString::number(block)));
        for (int bit = 0; bit < 3; ++bit) {
            const QString caption = QStringLiteral("%1%2").arg(kBitNames[bit]).arg(block);
            Label1.Add(columnLabelIndex[block][bit],
                       new Label(Client(), {720 + bit * 360, labelY, 270, 180}, caption, Auto));
            ComboBox* list = rows[block]->Add(
                bit, new ComboBox(Client(), {kBitListX[bit], kDataRowTop[block], 855, 300}));
            list->setAccessibleName(QStringLiteral("块%1 %2").arg(block).arg(kBitNames[bit]));
        }
        for (int field = 0; field < 4; ++field) {
            ComboBox* list = rows[block]->Add(
                3 + field,
                new ComboBox(Client(), {kDataConditionX[field], kDataRowTop[block], 1335, 300}));
            list->setAccessibleName(QStringLiteral("块%1 %2").arg(block).arg(
                QString::fromUtf8(kDataConditionNames[field])));
        }
    }
    Label1.Add(9, BoldLabel(Client(), {5640, 360, 195, 180}, QStringLiteral("读")));
    Label1.Add(10, BoldLabel(Client(), {7365, 360, 195, 180}, QStringLiteral("写")));
    Label1.Add(11, BoldLabel(Client(), {9075, 360, 390, 180}, QStringLiteral("加值")));
    Label1.Add(12, BoldLabel(Client(), {10800, 360, 1170, 180}, QStringLiteral("减值、值转移")));
    Command2 =
        new CommandButton(Client(), {12360, 1320, 1455, 735}, QStringLiteral("数据块可用选项"));
    Frame6 = new Frame(Client(), {1800, 480, 3135, 1575}, QStringLiteral("非法选项"));
    Label2.Add(0, new Label(Frame6, {360, 720, 2340, 180},
                            QStringLiteral("非法选项，请更改。------->"), Auto));
    Frame6->setVisible(false);
}

void Form1::CreateTrailerBand() {
    Label1.Add(4, BoldLabel(Client(), {240, 3240, 780, 180}, QStringLiteral("密码块：")));
    Label1.Add(5, BoldLabel(Client(), {1200, 3240, 105, 180}, QStringLiteral("3")));
    const int columnLabelIndex[3] = {30, 29, 28};
    for (int bit = 0; bit < 3; ++bit) {
        const QString caption = QStringLiteral("%1%2").arg(kBitNames[bit]).arg(3);
        Label1.Add(columnLabelIndex[bit],
                   new Label(Client(), {kBitListX[bit], 2880, 270, 180}, caption, Auto));
        ComboBox* list = Cb3.Add(bit, new ComboBox(Client(), {kBitListX[bit], 3120, 855, 300}));
        list->setAccessibleName(QStringLiteral("块3 %1").arg(kBitNames[bit]));
    }
    Frame7 = new Frame(Client(), {1800, 2520, 3135, 1575}, QStringLiteral("非法选项"));
    Label2.Add(1, new Label(Frame7, {360, 720, 2340, 180},
                            QStringLiteral("非法选项，请更改。------->"), Auto));
    Frame7->setVisible(false);

    // The three groups of the trailer's conditions: key A, access bits, key B.
    struct Group {
        int frameIndex, x, y, titleIndex, readIndex, writeIndex, writeLabelX, readList;
        const char16_t* title;
    };
    const Group groups[3] = {
        {-1, 5640, 2400, 13, 16, 17, 1560, 3, u"A密码"},
        {1, 7440, 3840, 15, 18, 19, 1560, 5, u"控制字节"},
        {0, 9120, 2400, 14, 20, 21, 1080, 7, u"B密码"},
    };
    for (int g = 0; g < 3; ++g) {
        const Group& group = groups[g];
        auto* frame = new Frame(Client(), {group.x, group.y, 3015, 1335});
        if (group.frameIndex < 0)
            Frame4 = frame;
        else
            Frame5.Add(group.frameIndex, frame);
        const QString title = QString::fromUtf16(group.title);
        Label1.Add(group.titleIndex, BoldLabel(frame, {120, 120, 0, 0}, title));
        Label1.Add(group.readIndex, BoldLabel(frame, {120, 360, 195, 180}, QStringLiteral("读")));
        Label1.Add(group.writeIndex,
                   BoldLabel(frame, {group.writeLabelX, 360, 195, 180}, QStringLiteral("写")));
        Frame1.Add(g, new Frame(frame, {0, 600, 3015, 735}));
        ComboBox* read = Cb3.Add(group.readList, new ComboBox(frame, {120, 840, 1335, 300}));
        ComboBox* write = Cb3.Add(group.readList + 1, new ComboBox(frame, {1560, 840, 1335, 300}));
        read->setAccessibleName(QStringLiteral("块3 %1 读").arg(title));
        write->setAccessibleName(QStringLiteral("块3 %1 写").arg(title));
    }
    Command3 =
        new CommandButton(Client(), {12360, 4440, 1455, 735}, QStringLiteral("密码块可用选项"));
}

void Form1::CreateCommandBand() {
    Command1 = new CommandButton(Client(), {240, 5640, 1455, 495}, QStringLiteral("生成控制字"));
    Command1->setFont(Bold());
    Label2.Add(2, BoldLabel(Client(), {2010, 5790, 735, 180}, QStringLiteral("------>")));
    Text1 = new forms::TextBox(Client(), {3120, 5880, 2775, 495}, QStringLiteral("FF078069"));
    Text1->setFont(FormFont(QStringLiteral("宋体"), 15, true));
    Text1->SetMaxLength(8);
    Text1->setAccessibleName(QStringLiteral("控制字"));
    Command4 = new CommandButton(Client(), {240, 6240, 1455, 495}, QStringLiteral("解释控制字"));
    Command4->setFont(Bold());
    Label2.Add(3, BoldLabel(Client(), {2040, 6390, 735, 180}, QStringLiteral("------>")));
    Label4 = new Label(
        Client(), {6600, 6195, 4260, 585},
        QStringLiteral("注：此软件可根据条件生成控制字节，前三个字节是控制位，第四个字节是"
                       "备用的，可任意更改。另B密码为不可读时才有效。"),
        Label::Sizing::Wrap);
    Label3.Add(0, BoldLabel(Client(), {11280, 6360, 0, 0},
                            QStringLiteral("Vessaro %1").arg(QStringLiteral(VESSARO_VERSION))));
    Label3.Add(1, BoldLabel(Client(), {11280, 6600, 0, 0}, QStringLiteral("M1 卡控制字工具")));
    Label5 = new Label(Client(), {6000, 5460, 7900, 690}, {}, Label::Sizing::Wrap);
    // The status area lies on background: pointer moves over it belong to the form.
    Label5->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label5->SetBreakAtPunctuationOnly(true);
}

void Form1::SetStackingAndFocus() {
    Frame6->raise();
    Frame7->raise();
    Frame3[0]->raise();
    Frame3[1]->raise();
    forms::SetFocusOrder({Command1, Text1,  Cb0[0], Cb0[1], Cb0[2],   Cb1[0],   Cb1[1],
                          Cb1[2],   Cb2[0], Cb2[1], Cb2[2], Cb3[0],   Cb3[1],   Cb3[2],
                          Cb0[3],   Cb0[4], Cb0[5], Cb0[6], Cb1[3],   Cb2[3],   Cb1[4],
                          Cb2[4],   Cb1[5], Cb2[5], Cb1[6], Cb2[6],   Cb3[4],   Cb3[3],
                          Cb3[8],   Cb3[7], Cb3[6], Cb3[5], Command2, Command3, Command4});
}

} // namespace vessaro
