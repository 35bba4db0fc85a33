#pragma once
// The node list: a list of items with check boxes. Click is raised by every click in
// the list and by keyboard moves of the current item; ClickCheck when the operator
// changes an item's check mark (mouse or space key), with that item made current.
#include <QListWidget>

class NodeListBox : public QListWidget {
    Q_OBJECT
public:
    explicit NodeListBox(QWidget* parent = nullptr);

    // Adds an item with a check box, ticked or not, without raising ClickCheck.
    void AddItem(const QString& text, bool checked);
    bool Checked(int row) const;

signals:
    void Click();
    void ClickCheck();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ItemChanged(QListWidgetItem* item);
};
