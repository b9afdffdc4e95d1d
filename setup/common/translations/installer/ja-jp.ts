<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The Velmora uninstaller is running. Please start the installer again once it has finished.</source>
        <translation>Velmora アンインストーラーが実行中です。アンインストールが終わってから、もう一度インストーラーを起動してください。</translation>
    </message>
</context>
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>インストールが完了しました。</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>実行する</translation>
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
        <translation>利用可能なスペース：</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Custom Install</source>
        <translation>カスタムインストール</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>私は全てに同意します：</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>インストールする</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>プライバシーポリシー</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>解凍に必要なスペース：</translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>インストール先のフォルダ</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>利用規約</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>インストール中</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>インストールを終了しますか？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Velmora Installer</source>
        <translation>Velmora　インストーラ</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>利用規約とプライバシーポリシーを閲覧して、同意する必要があります。</translation>
    </message>
    <message>
        <source>An earlier installation in this folder was kept as it was.</source>
        <translation>このフォルダにある以前のインストールはそのまま残されています。</translation>
    </message>
    <message>
        <source>Velmora is installed, but the launcher could not be started.</source>
        <translation>Velmora はインストールされましたが、ランチャーを起動できませんでした。</translation>
    </message>
    <message>
        <source>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</source>
        <translation>Velmora は次の場所にインストール済みです。
%1
このフォルダにもインストールしますか？
%2
以前のインストールは、その uninstall.exe とともに残ります。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>The registry cannot be written, so nothing was installed. Please check the registry and try again.</source>
        <translation>レジストリに書き込めないため、何もインストールされていません。レジストリを確認してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The installer could not prepare its temporary files. Please free some disk space and try again.</source>
        <translation>インストーラーの一時ファイルを準備できませんでした。ディスクの空き容量を確保してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</source>
        <translation>インストーラーが一時フォルダで展開ツールを実行できませんでした。一時フォルダでプログラムを実行できることを確認してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Please enter the full path of the install folder.</source>
        <translation>インストール先のフォルダをフルパスで入力してください。</translation>
    </message>
    <message>
        <source>The install folder, or a file in it, is a link to another place. Please choose another folder.</source>
        <translation>インストール先のフォルダ、またはその中のファイルが別の場所へのリンクになっています。別のフォルダを選択してください。</translation>
    </message>
    <message>
        <source>The install folder already holds other files. Please choose an empty folder or a new one.</source>
        <translation>インストール先のフォルダには既に別のファイルがあります。空のフォルダか新しいフォルダを選択してください。</translation>
    </message>
    <message>
        <source>There is not enough free space in the install folder. Please free some space or choose another folder.</source>
        <translation>インストール先の空き容量が不足しています。空き容量を確保するか、別のフォルダを選択してください。</translation>
    </message>
    <message>
        <source>The install folder cannot be created or written. Please choose another folder.</source>
        <translation>インストール先のフォルダを作成できないか、書き込みできません。別のフォルダを選択してください。</translation>
    </message>
    <message>
        <source>The files could not be installed (%1).</source>
        <translation>ファイルをインストールできませんでした（%1）。</translation>
    </message>
    <message>
        <source>The installation could not be registered with the system (uninstall entry). Please try again.</source>
        <translation>製品をシステムに登録できませんでした（アンインストール情報）。もう一度お試しください。</translation>
    </message>
    <message>
        <source>The registry could not be read or written (%1).</source>
        <translation>レジストリを読み書きできませんでした（%1）。</translation>
    </message>
</context>
</TS>
