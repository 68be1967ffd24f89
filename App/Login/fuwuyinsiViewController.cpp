/*
 * Shows the terms of service as a scrolling list under a fixed heading, with a button that
 * dismisses the screen. viewDidLoad styles the bar, places heading and table, and fills ARR, which
 * the table reads through listModels. Row height and label height both come from rowHeight, so
 * text and row stay in step. sure closes the screen and empties ARR once the dismissal has
 * finished.
 */
#include "App/Login/fuwuyinsiViewController.h"

#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

std::vector<std::string> fuwuyinsiViewController::articles() {
    static const char* const kTexts[] = {
        "\t第一条 禾萌家园科技有限公司在法律允许的最大范围内，对因使用本公司产品和服务而引起的任何附带的、间接的或特殊的损害，包括人身伤害、隐私泄露和财产损失，不承担责任。",
        "\t第二条 用户在使用本服务时可能需要提供个人或单位的信息，提供与否由用户自愿决定；拒绝提供可能使部分服务无法使用。",
        "\t第三条 司法机关依照法定程序要求提供用户资料，或为维护公共安全需要时，本公司依法提供，不承担由此产生的责任。",
        "\t第四条 由于用户将个人密码告知他人或与他人共享账号而导致的个人资料泄露，本公司不承担责任。",
        "\t第五条 因黑客攻击、计算机病毒侵入、政府管制造成的暂时性关闭等影响网络正常运行的不可抗力，导致的个人资料泄露、丢失、被盗用或被篡改，本公司不承担责任。",
        "\t第六条 因与本平台链接的其他网站造成的个人资料泄露及由此产生的法律纠纷和后果，本公司不承担责任。",
        "\t第七条 本平台如需进行系统维护或升级而暂停服务，将事先公告；因线路及非本公司控制范围内的硬件故障导致的服务暂停，本公司不承担责任。",
        "\t第八条 用户因违反本声明的规定而触犯中华人民共和国法律的，一切后果由用户自行承担。",
        "\t第九条 凡以任何方式登录本平台或直接、间接使用本公司资料者，视为自愿接受本声明的约束。",
        "\t第十条 本声明未涉及的问题参见国家有关法律法规；本声明与国家法律法规冲突时，以国家法律法规为准。",
        "\t第十一条 因本平台的服务中断、延迟或信息不准确给用户造成的不便，本公司以延长使用期限的方式补偿，延长期限由本公司决定。",
        "\t第十二条 本平台对外部链接的有效性及其指向的内容不作任何保证。",
        "\t第十三条 因不可抗力或本公司不能控制的原因造成的服务中断，本公司不承担责任，但将尽力减少由此给用户造成的损失和影响。",
        "\t第十四条 本平台发布的转让、合作、加工、组装等广告信息仅供参考，不作为订立合同的依据。",
        "\t第十五条 本公司提供的全部产品和服务，包括商标、域名、软件、文字、图片、声音、视频、标识、版面设计和名称，其权利均属本公司所有，受法律保护。",
        "\t第十六条 未经本公司书面许可，任何人不得将上述内容用于商业用途，亦不得传播、修改、反向工程、镜像、出售或与其他产品捆绑。",
        "\t第十七条 用户个人使用上述内容时应尊重知识产权；对侵权行为，本公司将依法追究责任。",
        "\t第十八条 本公司保留对本声明进行修改、更新及最终解释的权利。",
    };
    return {std::begin(kTexts), std::end(kTexts)};
}

// Measures at the width the label gets, 10 points in from each side, and adds 20 of space below.
// On a 320 wide screen the text wraps at 300, and text 36 high makes a row of 56. The font size
// must equal the one in the TermsArticleCell constructor, or lines would be cut off or leave gaps.
double fuwuyinsiViewController::rowHeight(const std::string& article, double screenWidth) {
    return measureText(article, Font::systemFont(15), screenWidth - 20).height + 20;
}

void fuwuyinsiViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    double w = Screen::main().bounds().size.width;
    double h = Screen::main().bounds().size.height;
    root->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    // The frames below are set by hand from the top of the screen, so an automatic inset would
    // push the rows down a second time.
    automaticallyAdjustsScrollViewInsets = false;
    // Without a navigation controller there is no bar to style, and the rest of the screen is
    // still built.
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        bar->barTintColor = CustomUI::hexStringToColor(kThemeGreen);
        bar->titleTextAttributes.color = Color::white();
        bar->titleTextAttributes.font = Font::named("Helvetica", 19);
    }
    setTitle("隐私服务条款");
    auto button = std::make_shared<Button>(Rect{0, 0, 44, 44});
    button->setTitle("确定");
    button->titleLabel()->setFont(Font::systemFont(15));
    onTap(*button, &fuwuyinsiViewController::sure);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(button));

    addLabel(*root, {.frame = {0, 64, w, 40}, .text = "《禾萌》服务隐私策略", .fontName = "Helvetica-BoldOblique",
                     .fontSize = 20, .alignment = TextAlignment::center});

    // Starts where the heading ends, 64 + 40 = 104, and takes the remaining height: 464 on a
    // screen 568 high.
    table = std::make_shared<TableView>(Rect{0, 104, w, h - 104}, TableView::Style::plain);
    table->separatorStyle = TableView::SeparatorStyle::none;
    // Cells are registered before the reload, which may already ask for them.
    registerCells(*table);
    table->dataSource = std::static_pointer_cast<TableViewDataSource>(self());
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self()));
    // Filled before reloadData, because listModels returns this vector by reference and an empty
    // one would give an empty list.
    ARR = articles();
    root->addSubview(table);
    table->reloadData();
}

void fuwuyinsiViewController::sure() {
    auto me = self();
    // Inside a navigation controller that controller is dismissed, taking the whole stack along;
    // otherwise the screen dismisses itself.
    auto host = navigationController() ? std::static_pointer_cast<ViewController>(navigationController()) : me;
    // The callback owns the screen through `me`, so ARR still exists when it runs. Clearing waits
    // until then so that the table keeps its rows while it is on its way out.
    host->dismissViewController(true, [me] { me->ARR.clear(); });
}

TermsArticleCell::TermsArticleCell(Style style, std::string reuseIdentifier)
    : ModelCell(style, std::move(reuseIdentifier)) {
    // Zero lines means no limit, so an article can wrap freely; the frame is set in configure,
    // once the text is known.
    text_ = addLabel(*contentView(), {.fontSize = 15, .lines = 0});
}

void TermsArticleCell::configure(const std::string& article) {
    const double w = Screen::main().bounds().size.width;
    text_->setText(article);
    // Takes the 20 of spacing off again, so the label is as high as the measured text: a row of 56
    // gives a label of 36.
    text_->setFrame({10, 0, w - 20, height(article, w) - 20});
}

// Goes by the screen width whatever width is passed, which is the width configure lays out for.
double TermsArticleCell::height(const std::string& article, double) {
    return fuwuyinsiViewController::rowHeight(article, Screen::main().bounds().size.width);
}
