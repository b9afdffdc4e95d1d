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
        <source>The Velmora uninstaller is running. Please start the installer again once it has finished.</source>
        <translation>Velmora 卸載程式正在執行。請在解除安裝完成後重新啟動安裝程式。</translation>
    </message>
</context>
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>安裝完成</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>立即打開</translation>
    </message>
</context>
<context>
    <name>InstallPage</name>
    <message>
        <source> and </source>
        <translation>、</translation>
    </message>
    <message>
        <source>Available Space:</source>
        <translation>可用空間：</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更改</translation>
    </message>
    <message>
        <source>Custom Install</source>
        <translation>自定義安裝</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>我已閱讀並同意</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>立即安裝</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>隱私權政策</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>所需空間：</translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>選擇安裝路徑</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>使用者協議</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>安裝中</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>是否退出安裝</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Velmora Installer</source>
        <translation>Velmora 安裝程式</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>請先閱讀並勾選使用者協議和隱私權政策。</translation>
    </message>
    <message>
        <source>An earlier installation in this folder was kept as it was.</source>
        <translation>此資料夾中原有的安裝已保持不變。</translation>
    </message>
    <message>
        <source>Velmora is installed, but the launcher could not be started.</source>
        <translation>Velmora 已安裝，但無法啟動啟動器。</translation>
    </message>
    <message>
        <source>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</source>
        <translation>Velmora 已安裝在以下位置：
%1
是否同時安裝到此資料夾？
%2
之前的安裝將保留，並保留其自己的 uninstall.exe。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>The registry cannot be written, so nothing was installed. Please check the registry and try again.</source>
        <translation>無法寫入登錄檔，因此未安裝任何內容。請檢查登錄檔後再試一次。</translation>
    </message>
    <message>
        <source>The installer could not prepare its temporary files. Please free some disk space and try again.</source>
        <translation>安裝程式無法準備暫存檔案。請釋放一些磁碟空間後再試一次。</translation>
    </message>
    <message>
        <source>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</source>
        <translation>安裝程式無法在暫存資料夾中執行解壓縮工具。請確認該資料夾允許執行程式，然後再試一次。</translation>
    </message>
    <message>
        <source>Please enter the full path of the install folder.</source>
        <translation>請輸入安裝資料夾的完整路徑。</translation>
    </message>
    <message>
        <source>The install folder, or a file in it, is a link to another place. Please choose another folder.</source>
        <translation>安裝資料夾或其中的檔案是指向其他位置的連結。請選擇其他資料夾。</translation>
    </message>
    <message>
        <source>The install folder already holds other files. Please choose an empty folder or a new one.</source>
        <translation>安裝資料夾中已有其他檔案。請選擇空的資料夾或新的資料夾。</translation>
    </message>
    <message>
        <source>There is not enough free space in the install folder. Please free some space or choose another folder.</source>
        <translation>安裝資料夾的可用空間不足。請釋放空間或選擇其他資料夾。</translation>
    </message>
    <message>
        <source>The install folder cannot be created or written. Please choose another folder.</source>
        <translation>無法建立或寫入安裝資料夾。請選擇其他資料夾。</translation>
    </message>
    <message>
        <source>The files could not be installed (%1).</source>
        <translation>無法安裝檔案（%1）。</translation>
    </message>
    <message>
        <source>The installation could not be registered with the system (uninstall entry). Please try again.</source>
        <translation>無法在系統中註冊本產品（解除安裝資訊）。請再試一次。</translation>
    </message>
    <message>
        <source>The registry could not be read or written (%1).</source>
        <translation>無法讀取或寫入登錄檔（%1）。</translation>
    </message>
</context>
</TS>
