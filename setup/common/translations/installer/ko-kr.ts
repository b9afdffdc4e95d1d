<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>The Velmora uninstaller is running. Please start the installer again once it has finished.</source>
        <translation>Velmora 삭제 프로그램이 실행 중입니다. 삭제가 끝난 후 설치 프로그램을 다시 실행해 주세요.</translation>
    </message>
</context>
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>설치 완료</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>바로 열기</translation>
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
        <translation>사용 가능한 공간: </translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>변경</translation>
    </message>
    <message>
        <source>Custom Install</source>
        <translation>설치 경로 설정</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>모두 읽고 동의 </translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>바로 설치</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>개인정보 처리방침</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>압축 해제 필요 공간: </translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>설치 경로 선택</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>이용약관</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>설치 중...</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>설치를 중단하시겠습니까?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Velmora Installer</source>
        <translation>Velmora 설치 프로그램</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>이용약관 및 개인정보 처리방침을 자세히 읽고 동의해주세요.</translation>
    </message>
    <message>
        <source>An earlier installation in this folder was kept as it was.</source>
        <translation>이 폴더에 있던 이전 설치는 그대로 유지됩니다.</translation>
    </message>
    <message>
        <source>Velmora is installed, but the launcher could not be started.</source>
        <translation>Velmora가 설치되었지만 런처를 시작할 수 없습니다.</translation>
    </message>
    <message>
        <source>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</source>
        <translation>Velmora가 이미 다음 위치에 설치되어 있습니다.
%1
이 폴더에도 설치하시겠습니까?
%2
이전 설치는 그대로 남으며, 자체 uninstall.exe도 유지됩니다.</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>The registry cannot be written, so nothing was installed. Please check the registry and try again.</source>
        <translation>레지스트리에 쓸 수 없어 아무것도 설치하지 않았습니다. 레지스트리를 확인한 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The installer could not prepare its temporary files. Please free some disk space and try again.</source>
        <translation>설치 프로그램의 임시 파일을 준비할 수 없습니다. 디스크 공간을 확보한 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</source>
        <translation>설치 프로그램이 임시 폴더에서 압축 해제 도구를 실행할 수 없습니다. 임시 폴더에서 프로그램을 실행할 수 있는지 확인한 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Please enter the full path of the install folder.</source>
        <translation>설치 폴더의 전체 경로를 입력해 주세요.</translation>
    </message>
    <message>
        <source>The install folder, or a file in it, is a link to another place. Please choose another folder.</source>
        <translation>설치 폴더 또는 그 안의 파일이 다른 위치를 가리키는 링크입니다. 다른 폴더를 선택해 주세요.</translation>
    </message>
    <message>
        <source>The install folder already holds other files. Please choose an empty folder or a new one.</source>
        <translation>설치 폴더에 이미 다른 파일이 있습니다. 빈 폴더나 새 폴더를 선택해 주세요.</translation>
    </message>
    <message>
        <source>There is not enough free space in the install folder. Please free some space or choose another folder.</source>
        <translation>설치 폴더의 여유 공간이 부족합니다. 공간을 확보하거나 다른 폴더를 선택해 주세요.</translation>
    </message>
    <message>
        <source>The install folder cannot be created or written. Please choose another folder.</source>
        <translation>설치 폴더를 만들거나 쓸 수 없습니다. 다른 폴더를 선택해 주세요.</translation>
    </message>
    <message>
        <source>The files could not be installed (%1).</source>
        <translation>파일을 설치할 수 없습니다(%1).</translation>
    </message>
    <message>
        <source>The installation could not be registered with the system (uninstall entry). Please try again.</source>
        <translation>제품을 시스템에 등록할 수 없습니다(제거 정보). 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The registry could not be read or written (%1).</source>
        <translation>레지스트리를 읽거나 쓸 수 없습니다(%1).</translation>
    </message>
</context>
</TS>
