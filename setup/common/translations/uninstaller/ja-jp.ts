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
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Velmora could not be removed completely.</source>
        <translation>Velmoraを完全には削除できませんでした。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>The uninstaller stays: run it again once this is resolved.</source>
        <translation>アンインストーラーは残ります。問題を解決してから、もう一度実行してください。</translation>
    </message>
    <message>
        <source>Velmora was not removed.</source>
        <translation>Velmoraは削除されていません。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>No install folder is recorded, and this uninstaller is not in a Velmora folder.</source>
        <translation>インストールフォルダーが記録されておらず、このアンインストーラーも Velmora のフォルダーにありません。</translation>
    </message>
    <message>
        <source>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</source>
        <translation>Velmora のフォルダーではないため（フォルダー名は Velmora である必要があります）、削除していません。</translation>
    </message>
    <message>
        <source>the registry could not be read: %1</source>
        <translation>レジストリを読み取れませんでした: %1</translation>
    </message>
    <message>
        <source>the uninstall entry could not be removed: %1</source>
        <translation>アンインストール情報を削除できませんでした: %1</translation>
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
    <message>
        <source>a file system is mounted here; it was not entered</source>
        <translation>別のファイルシステムがマウントされているため、中には入りませんでした</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>ファイルシステムが読み取り専用です</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>アクセスが拒否されました</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>使用中です</translation>
    </message>
    <message>
        <source>the install folder was a link to this folder; nothing in it was removed</source>
        <translation>インストールフォルダーはこのフォルダーへのリンクだったため、中身は削除していません</translation>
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
    <message>
        <source>Uninstallation Incomplete</source>
        <translation>アンインストールは完了していません。</translation>
    </message>
    <message>
        <source>Nothing was removed.</source>
        <translation>何も削除されていません。</translation>
    </message>
    <message>
        <source>Some of Velmora stayed in place.</source>
        <translation>Velmora の一部が残っています。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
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
