<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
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
</context>
</TS>
