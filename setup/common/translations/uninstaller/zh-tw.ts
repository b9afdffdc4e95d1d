<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>The Velmora installer is running. Please start the uninstaller again once it has finished.</source>
        <translation>Velmora 安裝程式正在執行。請在安裝完成後重新啟動卸載程式。</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Velmora UnInstaller</source>
        <translation>Velmora 卸載程式</translation>
    </message>
</context>
<context>
    <name>TipsWindow</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
</context>
<context>
    <name>UnInstallJob</name>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
</context>
<context>
    <name>UnInstallOverPage</name>
    <message>
        <source>Complete</source>
        <translation>解除安裝完成</translation>
    </message>
    <message>
        <source>Meow! See you again in Nimbrel City!</source>
        <translation>我們在Nimbrel市等你，喵~</translation>
    </message>
    <message>
        <source>Uninstallation Complete</source>
        <translation>解除安裝完成</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>Are you sure you want to uninstall Velmora?</source>
        <translation>真的要解除安裝Velmora嗎？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Combatants are waiting for you...</source>
        <translation>戰鬥員捨不得你</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>Thank you, Inspector!</source>
        <translation>謝謝有你，調查官</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>解除安裝進行中...</translation>
    </message>
</context>
</TS>
