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
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Velmora could not be removed completely.</source>
        <translation>未能完全解除安裝 Velmora。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另有 %1 項</translation>
    </message>
    <message>
        <source>The uninstaller stays: run it again once this is resolved.</source>
        <translation>解除安裝程式已保留：問題解決後請再次執行。</translation>
    </message>
    <message>
        <source>Velmora was not removed.</source>
        <translation>Velmora 未被解除安裝。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>No install folder is recorded, and this uninstaller is not in a Velmora folder.</source>
        <translation>沒有記錄安裝資料夾，且此解除安裝程式不在 Velmora 資料夾中。</translation>
    </message>
    <message>
        <source>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</source>
        <translation>這不是 Velmora 資料夾（資料夾名稱必須為 Velmora），因此未移除。</translation>
    </message>
    <message>
        <source>the registry could not be read: %1</source>
        <translation>無法讀取登錄：%1</translation>
    </message>
    <message>
        <source>the uninstall entry could not be removed: %1</source>
        <translation>無法移除解除安裝資訊：%1</translation>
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
    <message>
        <source>a file system is mounted here; it was not entered</source>
        <translation>此處掛載了其他檔案系統，未進入</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>檔案系統為唯讀</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>權限不足</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>正在使用中</translation>
    </message>
    <message>
        <source>the install folder was a link to this folder; nothing in it was removed</source>
        <translation>安裝資料夾是指向此資料夾的連結，其中的內容未移除</translation>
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
    <message>
        <source>Uninstallation Incomplete</source>
        <translation>解除安裝未完成</translation>
    </message>
    <message>
        <source>Nothing was removed.</source>
        <translation>未移除任何內容。</translation>
    </message>
    <message>
        <source>Some of Velmora stayed in place.</source>
        <translation>Velmora 的部分內容仍保留。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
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
