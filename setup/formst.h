#pragma once

#include "core/roomstate.h"
#include "notices/notice.h"
#include "platform/privileges.h"
#include "widgets/windowecho.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class HintPanel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QRadioButton;

// The setup dialog: role, server address, name and port group. It fills the
// room state, remembers the choices in iplist.txt and hands over to the chat
// window.
class formST final : public QDialog
{
    Q_OBJECT

public:
    // Builds the chat window and runs its Starter; returns the window to show.
    using BuildAndStart = std::function<QWidget *()>;
    // The machine's own address, offered for the server's.
    using OwnAddress = std::function<QString()>;

    // Without an iplist.txt of its own, the program folder takes the first
    // choices from `firstChoicesFolder`'s. `lowPorts` tells which ports the
    // program may open here.
    formST(RoomState &state, const QString &programFolder, OwnAddress ownAddress, BuildAndStart buildAndStart,
           const QString &firstChoicesFolder = {}, privileges::LowPorts lowPorts = privileges::lowPorts(),
           QWidget *parent = nullptr);

    qint16 selectedID() const { return SelID; }
    qint16 selectedPortID() const { return SelPortID; }

    // Whether the start button may be pressed: address and name given.
    void HanDan();
    // The role: the server (0) or a client (1 to 3).
    void Option1_Click(int Index);
    // The port group.
    void Option2_Click(int Index);
    // A double click on the address offers the machine's own.
    void Text1_DblClick();
    // The start button: checks the choices, saves them, hands over.
    void ChatST_Click();

    static const QString Caption;
    static const QString ChooseIDText;
    static const QString MisreadNameText;
    static const QString NotSavedText;

signals:
    // After the chat window is shown, when iplist.txt could not be written.
    void settingsNotSaved(const Notice &notice);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each named as it is here (an array's by its index, "Option1_0"), so
    // that tests find it as a user's tools do.
    QGroupBox *Frame1;                      // the role
    std::array<QRadioButton *, 4> Option1;  // server, clients 1 to 3
    std::array<QLabel *, 2> Label1;         // the captions of the two boxes
    QLineEdit *Text1;                       // the server's address
    QLineEdit *Text2;                       // the name
    QPushButton *ChatST;                    // the start button
    QGroupBox *Frame2;                      // the port group
    std::array<QRadioButton *, 10> Option2; // groups 0 to 9
    HintPanel *hint_ = nullptr;             // under the dialog: a port it cannot open

    // The load step: the last choices read back and shown.
    void Form_Load();
    // Tells the user; the focus then goes to `mend`, where the choice is to
    // be mended, or stays where it was.
    void explain(const Notice &notice, QWidget *mend = nullptr);
    // Enter that cannot start: what is missing.
    void sayWhatIsMissing();
    // Says, before the start, when the chosen ID and group need a port the
    // program may not open here.
    void tellPortRight();
    void centre();

    RoomState &state_;
    QString programFolder_;
    QString firstChoicesFolder_;
    OwnAddress ownAddress_;
    BuildAndStart buildAndStart_;
    privileges::LowPorts lowPorts_;
    QMessageBox *notice_ = nullptr;
    QWidget *mend_ = nullptr;
    // Told once the dialog shows: iplist.txt will not keep the choices.
    std::optional<Notice> notKept_;
    bool started_ = false;
    WindowEcho echo_;

    qint16 SelID = 0;     // the ID chosen with Option1
    QString LastIP;       // the server's address read from the settings file
    QString LastName;     // the name read from the settings file
    qint16 SelPortID = 0; // the port group chosen with Option2
};
