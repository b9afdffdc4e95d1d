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
        <source>The Velmora installer is running. Please start the uninstaller again once it has finished.</source>
        <translation>Velmora インストーラが実行中です。インストールが終わってから、もう一度アンインストーラーを起動してください。</translation>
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
        <translation>Velmora アンインストーラー</translation>
    </message>
</context>
<context>
    <name>TipsWindow</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>OK</translation>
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
        <translation>アンインストールが完了しました。</translation>
    </message>
    <message>
        <source>Meow! See you again in Nimbrel City!</source>
        <translation>またのご利用をお待ちしています。</translation>
    </message>
    <message>
        <source>Uninstallation Complete</source>
        <translation>アンインストールが完了しました。</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>Are you sure you want to uninstall Velmora?</source>
        <translation>「Velmora」をアンインストールしますか？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Combatants are waiting for you...</source>
        <translation>今まで応援してくださり、ありがとうございました。</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>Thank you, Inspector!</source>
        <translation>「Velmora」をご利用いただきありがとうございます。</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>アンインストール中...</translation>
    </message>
</context>
</TS>
